# The world-import toolkit's file readers: guide trees and import files.
tidewake_fuzz_target(NAME FacetImportFuzz SOURCES import_fuzz.cpp LIBS tidewake_facet RUNS 24000 MAX_LEN 2048)
# The BMP and PNG readers over files, with both writers over what they read.
tidewake_fuzz_target(NAME FacetBmpFuzz SOURCES image_fuzz.cpp LIBS tidewake_facet RUNS 12000 MAX_LEN 4096)
tidewake_fuzz_target(NAME FacetPngFuzz SOURCES image_fuzz.cpp LIBS tidewake_facet RUNS 32000 MAX_LEN 4096)
if(TARGET FacetPngFuzz)
  target_compile_definitions(FacetPngFuzz PRIVATE TIDEWAKE_FUZZ_PNG)
endif()
