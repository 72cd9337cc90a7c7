// The graphic detail level 0 to 9, measured once when the settings hold none: a fixed amount of
// floating-point work timed on the Toolbox clock.
#pragma once

// The level for a benchmark time: 9 - i at the first threshold i of 1.2, 1.3, 1.4, 1.5, 1.75, 2.0,
// 2.5, 3.0, 4.0, 5.0 s that the time is below, else 0; hardware transform and lighting add 2, up to 9.
int GraphicLevelFor(float seconds, bool hardwareTransform);
// Times the benchmark (RunGraphicBenchmark unless a test gives its own) and gives its level; the
// device's hardware transform and lighting count when the engine runs.
int PickGraphicSetting(double (*benchmark)() = nullptr);
// 640 columns from -2.3 by 0.005, 480 rows from 1.2 down by 0.005: z = z^2 + c from 0 for at
// most 500 steps, until |z|^2 reaches 4. The sum of the steps, which the caller keeps.
double RunGraphicBenchmark();
