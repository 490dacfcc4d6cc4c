#pragma once
// The tooltips of the window's controls, from one table.

class QWidget;

// Gives every control under `top` that has no tooltip yet the hint of its name in the table.
void AddControlHints(QWidget& top);
