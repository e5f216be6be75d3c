#pragma once

// The value axis of the Statistics I/O chart: counts of reads, so whole numbers only.
struct WholeNumberAxis {
    int top = 1;   // the axis runs from 0 to top
    int step = 1;  // a tick and a label every step
};

// Ticks 1, 2 or 5 times a power of ten apart, the fewest that give at most `maxIntervals`
// intervals, up to the first tick at or above `largest` (1 for an empty chart or zeros).
WholeNumberAxis WholeNumberTicks(double largest, int maxIntervals = 5);
