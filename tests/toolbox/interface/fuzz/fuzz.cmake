# Interface layouts: any bytes as a ".tbi", loaded, processed, drawn, saved and cleared; seeded by
# the layout builder.
tidewake_fuzz_target(NAME LayoutLoadFuzz SOURCES layout_fuzz.cpp LIBS tidewake_toolbox tidewake_layoutbuild RUNS 20000 MAX_LEN 4096)
