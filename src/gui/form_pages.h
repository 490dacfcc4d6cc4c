#pragma once
// The layout of the main window: its eight tab pages with every control, named as the settings
// and the handlers know them. Nothing here acts; the form wires the handlers afterwards.

class QTabWidget;

void BuildFormPages(QTabWidget* pages);
