# The stand-in's wire: session frames as ENet delivers them, and enumeration answers as a finder
# receives them.
tidewake_fuzz_target(NAME DP8FrameFuzz SOURCES frame_fuzz.cpp LIBS tidewake_platform)
tidewake_fuzz_target(NAME DP8EnumAnswerFuzz SOURCES enum_answer_fuzz.cpp LIBS tidewake_platform MAX_LEN 1500)
