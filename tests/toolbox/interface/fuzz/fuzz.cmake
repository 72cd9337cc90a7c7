# Interface layouts: any bytes as a ".tbi", loaded, processed, drawn, saved and cleared; seeded by
# the layout builder.
tidewake_fuzz_target(NAME LayoutLoadFuzz SOURCES layout_fuzz.cpp LIBS tidewake_toolbox tidewake_layoutbuild RUNS 20000 MAX_LEN 4096)
# Help pages: any bytes as a page, tokenised and built with the real makers, drawn and followed.
tidewake_fuzz_target(NAME HTMLPageFuzz SOURCES html_fuzz.cpp LIBS tidewake_toolbox tidewake_fontbuild RUNS 10000 MAX_LEN 4096)
