/* LOGOFF.VRX: REXX script that logs off from the Norvik mailbox. */
/* Demonstration distribution: nothing runs it. */
exit 0
