/*
 * Defines the one shared game state, starting from its default member values.
 */
#include "shared_state/game_state.h"

GameState g_gameState;
