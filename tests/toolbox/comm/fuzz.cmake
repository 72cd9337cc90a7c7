# The transport's receive handler over any payload from any sender, seeded by the transport's own
# payload writer.
tidewake_fuzz_target(NAME CommReceiveFuzz SOURCES receive_fuzz.cpp LIBS tidewake_toolbox RUNS 60000 MAX_LEN 6000)
