# The world-import toolkit's file readers: guide trees (and import files).
tidewake_fuzz_target(NAME FacetImportFuzz SOURCES import_fuzz.cpp LIBS tidewake_facet RUNS 30000 MAX_LEN 2048)
