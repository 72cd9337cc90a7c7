# The layers and who may use whom: the one table of the build. Each row is one library target
# made of every source under its folders; it links only the rows it names, and the include check
# (cmake/CheckLayers.cmake, run by every build) refuses an #include of a folder outside them.
# A row's own folder is always allowed; "may use" is not transitive for includes (Facet's world
# links the platform through the driver, but only the driver includes platform headers).
#
#   tidewake_layer(NAME      FOLDERS ...            USES ...               LIBS ...   [ALONE])
# (ALONE: the row compiles file by file, not in batches; cmake/Tidewake.cmake says why.)
tidewake_layer(platform      FOLDERS platform
               LIBS PkgConfig::SDL2 OpenGL::OpenGL PkgConfig::FREETYPE PkgConfig::FONTCONFIG
                    tidewake_opened_headers PkgConfig::ENET Threads::Threads ${CMAKE_DL_LIBS})
# FFmpeg and FluidSynth are opened at first use, by the sonames the build found (CMakeLists.txt).
if(TARGET tidewake_platform)
  target_compile_definitions(tidewake_platform PRIVATE ${tidewake_opened_sonames})
endif()
tidewake_layer(toolbox       FOLDERS toolbox        USES platform)
# The engine core: nothing of ours; the game hands it its file and memory functions.
tidewake_layer(facet_core    FOLDERS facet/core ALONE)
# The only Facet part that touches the platform.
tidewake_layer(facet_d3d8    FOLDERS facet/driver/d3d8 USES facet_core platform ALONE)
tidewake_layer(facet_world   FOLDERS facet/world    USES facet_core facet_d3d8 ALONE)
tidewake_layer(facet_tool    FOLDERS facet/tool     USES facet_core facet_d3d8 facet_world
               LIBS PNG::PNG ZLIB::ZLIB ALONE)
tidewake_layer(facet_plugin  FOLDERS facet/plugin   USES facet_core facet_d3d8 facet_world facet_tool ALONE)
# The game in three rows. The lake: the lake world and the angling simulation, which call each
# other freely. The front end over it: the screens and online play. The shell over both: the
# application, its start-up and its frame loop. The lake reaches the front end only through the two
# tables of game/world (screens.h, online.h), which the shell installs.
tidewake_layer(game_lake     FOLDERS game/world game/sim
               USES toolbox facet_core facet_d3d8 facet_world facet_tool facet_plugin platform)
tidewake_layer(game_frontend FOLDERS game/screens game/online
               USES toolbox facet_core facet_d3d8 facet_world facet_tool facet_plugin platform game_lake)
# Results that must be the same on every machine build without fused multiply-add: the
# deterministic arithmetic, the tree line's compile (the data set's ".tre") and the tournament's
# field.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  foreach(file toolbox/tbdetmath.cpp game/world/treeline.cpp game/screens/tourangler.cpp
               game/screens/tournament.cpp)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" PROPERTIES COMPILE_OPTIONS -ffp-contract=off
                                SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endif()
tidewake_layer(game_shell    FOLDERS game/shell
               USES toolbox facet_core facet_d3d8 facet_world facet_tool facet_plugin platform
                    game_lake game_frontend)

# Besides the rows: the program's entry point (game/main.cpp) may use the shell, the Toolbox and
# the platform; tools/ may use any row but the game's; tests/<folder> may use the rows of that
# folder and everything they link, and the test helpers of those folders (tests/...).
set(TIDEWAKE_PROGRAM_USES game_shell toolbox platform)
# The one tool that writes through the game's own writers (the default data set, game layouts, lake
# folders through the lake row's writers):
# tools/gamedata may use every row but these.
set(TIDEWAKE_GAMEDATA_REFUSES game_shell)
# System headers that only the platform includes (tests may reach them through its seams).
set(TIDEWAKE_PLATFORM_HEADERS "SDL2/" "SDL.h" "GL/" "EGL/" "ft2build.h" "freetype/" "fontconfig/"
    "fluidsynth" "libavformat/" "libavcodec/" "libavutil/" "libswresample/" "libswscale/" "enet/")
# libpng belongs to Facet's image toolkits.
set(TIDEWAKE_TOOL_HEADERS "png.h" "pngconf.h" "zlib.h")
