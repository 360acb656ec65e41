#pragma once

class QWidget;

// Shows a top-level window in the middle of the primary screen's free area.
void showCentred(QWidget *window);
