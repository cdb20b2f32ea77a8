#pragma once

class QByteArray;

// Whether the bytes start like a WAV file: at least 12 bytes, "RIFF" at 0 and "WAVE" at 8. Nothing
// else is checked; an upload picks its content type by this.
bool looksLikeWAV(const QByteArray& bytes);
