/*
 * Holds the definition of the game-wide GameState object, g_gameState.
 */
#include "game/game_state.h"

GameState g_gameState;
