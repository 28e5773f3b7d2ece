#include "music/tone_player.hpp"
