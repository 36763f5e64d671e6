/*
 * Defines the shared dialog panel and message box corner, both starting at zero.
 */
#include "shared_state/dialog_panel.h"

DialogPanel g_dialogPanel;
MessageBoxCorner g_messageBoxCorner;
