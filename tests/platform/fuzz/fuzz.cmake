# The registry store's file and profile (.ini) files.
tidewake_fuzz_target(NAME RegistryFuzz SOURCES registry_fuzz.cpp LIBS tidewake_platform)
tidewake_fuzz_target(NAME ProfileFuzz SOURCES profile_fuzz.cpp LIBS tidewake_platform)
