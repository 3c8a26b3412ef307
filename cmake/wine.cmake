# Included by the top CMakeLists.txt in a cross build for Windows, before any
# target exists: writes the Wine wrapper into the build tree and makes it the
# cross-compiling emulator, so that CTest (and test discovery) run the
# Windows programs through Wine.  The wrapper keeps its Wine prefix inside
# the build tree, apart from the user's own ~/.wine.
set(KEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KEX_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${KEX_WINE_RUN}
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KEX_WINE_RUN})
