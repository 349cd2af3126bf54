#pragma once

class QPushButton;

// Print buttons of the chart windows whose report request is not built yet: they stay disabled
// until their slots (waitingprint.cpp) call it.
void waitForReportRequest(QPushButton *button);
