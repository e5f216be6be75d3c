#pragma once

class QMdiArea;

// Lines the minimised windows of the area up along its bottom edge, left to right, starting a
// new row above when a row is full. Other windows stay where they are.
void ArrangeMinimizedWindows(QMdiArea& area);
