# The registry store's file and profile (.ini) files.
tidewake_fuzz_target(NAME RegistryFuzz SOURCES registry_fuzz.cpp LIBS tidewake_platform RUNS 12000)
tidewake_fuzz_target(NAME ProfileFuzz SOURCES profile_fuzz.cpp LIBS tidewake_platform RUNS 10000)
