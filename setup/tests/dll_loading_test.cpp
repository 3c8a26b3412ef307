// Tests of the DLL loading unit: the search limit keeps a DLL of the
// current directory out, the system folder's DLLs are loaded by full path,
// and CreateMappedBitmap reached through the run-time COMCTL32 maps the
// finish picture's grey.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dll_loading.h"
#include "resources.h"
#include "test_support.h"

namespace
{

std::string module_path(HMODULE module)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// The canary DLL of the planting scenarios lies beside this test program.
std::string canary_path()
{
    std::string self = module_path(nullptr);
    return self.substr(0, self.rfind('\\') + 1) + "canary.dll";
}

TEST(DllLoading, LimitKeepsDllsOfTheCurrentDirectoryOut)
{
    std::string folder = scratch_folder("dll-search");
    std::string planted = folder + "\\kexplant.dll";
    ASSERT_TRUE(CopyFileA(canary_path().c_str(), planted.c_str(), FALSE)) << canary_path();
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(folder.c_str());

    // Before the limit the current directory is searched.
    HMODULE before = LoadLibraryA("kexplant.dll");
    EXPECT_NE(before, nullptr) << "the current directory was never searched";
    if (before)
        FreeLibrary(before);
    DeleteFileA((planted + ".loaded").c_str());

    // A system without SetDefaultDllDirectories takes the fallback.  (Wine
    // keeps the current directory in its search after SetDllDirectoryA(""),
    // so what the fallback achieves on Windows cannot be checked here.)
    EXPECT_EQ(restrict_dll_search_with(nullptr), DLL_SEARCH_NO_CURRENT_DIR);

    EXPECT_EQ(restrict_dll_search(), DLL_SEARCH_SYSTEM_FOLDER);
    EXPECT_EQ(dll_loading.search, DLL_SEARCH_SYSTEM_FOLDER);
    HMODULE after = LoadLibraryA("kexplant.dll");
    EXPECT_EQ(after, nullptr) << "loaded from " << module_path(after);
    if (after)
        FreeLibrary(after);
    // Nor is the program's own folder searched now (the canary lies beside
    // this test program).
    HMODULE beside = LoadLibraryA("canary.dll");
    EXPECT_EQ(beside, nullptr) << "loaded from " << module_path(beside);
    if (beside)
        FreeLibrary(beside);
    EXPECT_FALSE(exists(planted + ".loaded"));
    // The system's own DLLs are still found by their bare names.
    EXPECT_NE(GetModuleHandleA("kernel32.dll"), nullptr);
    HMODULE system_dll = LoadLibraryA("version.dll");
    EXPECT_NE(system_dll, nullptr);
    if (system_dll)
        FreeLibrary(system_dll);

    SetCurrentDirectoryA(previous);
    remove_tree(folder);
}

TEST(DllLoading, SystemLibrariesComeFromTheSystemFolder)
{
    char system_folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(system_folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    HMODULE comctl32 = load_system_library("comctl32.dll");
    ASSERT_NE(comctl32, nullptr);
    EXPECT_EQ(lower(module_path(comctl32)), lower(std::string(system_folder) + "\\comctl32.dll"));
    EXPECT_EQ(load_system_library("kex-no-such.dll"), nullptr);
}

TEST(DllLoading, CreateMappedBitmapMapsTheFinishPicturesGrey)
{
    use_own_resources();
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(face, RGB(204, 204, 204)) << "the test needs a button face of another colour";
    COLORMAP map = {RGB(204, 204, 204), face};
    HBITMAP bitmap = create_mapped_bitmap(install_state.instance, BMP_FINISH, 0, &map, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(dll_loading.comctl32, nullptr);
    BITMAP size;
    ASSERT_TRUE(GetObjectA(bitmap, sizeof(size), &size));
    EXPECT_EQ(size.bmWidth, 130);
    EXPECT_EQ(size.bmHeight, 110);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The picture's corner is its grey background.
    EXPECT_EQ(GetPixel(dc, 0, 0), face);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    // The second call reuses the DLL.
    HMODULE first = dll_loading.comctl32;
    HBITMAP again = create_mapped_bitmap(install_state.instance, BMP_FINISH, 0, &map, 1);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(dll_loading.comctl32, first);
    DeleteObject(again);
}

} // namespace
