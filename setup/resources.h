// Ids of the setup program's resources: dialogs, their controls, bitmaps,
// the class icon and the string table.  Included by the resource script and
// by the code, so both name the same numbers.
#pragma once

// Dialogs: the assistant frame and its five pages.
#define DLG_FRAME 1000
#define DLG_WELCOME 1001
#define DLG_DIRECTORY 1002
#define DLG_COPYING 1003
#define DLG_ADVERT 1004
#define DLG_FINISH 1005

// Controls of the frame.
#define ID_NEXT 1
#define ID_CANCEL 2
#define ID_BACK 2090
#define ID_TITLE 2100
#define ID_SUBTITLE 2101
#define ID_PAGE_AREA 2400
#define ID_PICTURE_FRAME 2401
#define ID_PICTURE 2402

// Controls of the pages.
#define ID_BROWSE 2000
#define ID_LINK 2002
#define ID_LINE_1 2102
#define ID_LINE_2 2103
#define ID_LINE_3 2104
#define ID_DIRECTORY 2200
#define ID_FINISH_PICTURE 2404
#define ID_PROGRESS 2500

// Bitmaps and the icon.
#define BMP_SEGMENT 12
#define BMP_FRAME 2402
#define BMP_FRAME_TALL 2403
#define BMP_FINISH 2404
#define ICON_CLASS 1

// The string table.
#define TXT_WELCOME_TITLE 3000
#define TXT_WELCOME_LINE_1 3001
#define TXT_WELCOME_LINE_2 3002
#define TXT_WELCOME_LINE_3 3003
#define TXT_DIRECTORY_TITLE 3009
#define TXT_DIRECTORY_SUBTITLE 3010
#define TXT_DIRECTORY_LINE 3011
#define TXT_COPYING_TITLE 3012
#define TXT_COPYING_SUBTITLE 3013
#define TXT_COPY_COMPLETE 3014
#define TXT_ADVERT_TITLE 3015
#define TXT_ADVERT_HEADLINE 3016
#define TXT_ADVERT_BODY 3017
#define TXT_ADVERT_ADDRESS 3018
#define TXT_FINISH_TITLE 3019
#define TXT_FINISH_SUBTITLE 3020
#define TXT_DONE 3021
#define TXT_CAPTION 3022
#define TXT_GROUP_NAME 3024
#define TXT_CANCEL_QUESTION 3030
#define TXT_COPY_CONFIGURATION 3031
#define TXT_RETRY_QUESTION 3032
#define TXT_INSTALL_FAILED 3033
#define TXT_UNINSTALL_QUESTION 3035
#define TXT_UNINSTALL_REPORT 3036
#define TXT_UNINSTALL_NOTHING 3037
#define TXT_UNINSTALL_REFUSED 3038
#define TXT_NEXT 3040
#define TXT_BACK 3041
#define TXT_CANCEL 3042
#define TXT_SHORTCUT_ORDER 3100
#define TXT_SHORTCUT_DEVELOPERS 3101
#define TXT_SHORTCUT_ORDER_INFO 3102
#define TXT_SHORTCUT_VERSIONS 3103
#define TXT_SHORTCUT_FEATURES 3104
#define TXT_SHORTCUT_PROBLEMS 3106
#define TXT_SHORTCUT_HELP 3107
// The preflight's refusals: the installation directory, the space, the
// payload, another setup, the archive not found.
#define TXT_DIRECTORY_EMPTY 3051
#define TXT_DIRECTORY_NOT_ABSOLUTE 3052
#define TXT_DIRECTORY_BAD_CHARACTER 3053
#define TXT_DIRECTORY_SECOND_DRIVE 3054
#define TXT_DIRECTORY_BAD_NAME 3055
#define TXT_DIRECTORY_ROOT 3056
#define TXT_DIRECTORY_SYSTEM 3057
#define TXT_DIRECTORY_TOO_LONG 3058
#define TXT_NOT_ENOUGH_SPACE 3059
#define TXT_DAMAGED_PAYLOAD 3060
#define TXT_ANOTHER_SETUP 3061
#define TXT_ARCHIVE_MISSING 3062
