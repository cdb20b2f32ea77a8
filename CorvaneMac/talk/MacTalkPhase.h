#pragma once

// The talk controller's phases, in its order; the panel follows each new one.
enum class MacTalkPhase { idle, permission, opening, recording, thinking, choose, sending, notice };
