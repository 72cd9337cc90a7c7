# The transport's receive handler over any payload from any sender, seeded by the transport's own
# payload writer.
tidewake_fuzz_target(NAME CommReceiveFuzz SOURCES receive_fuzz.cpp LIBS tidewake_toolbox RUNS 60000 MAX_LEN 6000)
# The listing client's query handler over any query of up to 255 bytes, its replies checked;
# seeded with the queries a master sends.
tidewake_fuzz_target(NAME SkyQueryFuzz SOURCES query_fuzz.cpp LIBS tidewake_toolbox RUNS 30000 MAX_LEN 300)
