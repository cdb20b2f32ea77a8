#pragma once

class QByteArray;

// Whether the bytes start like a WAV file ("RIFF", a size, "WAVE"), as opposed to the file
// recorder's other audio: at least 12 bytes, nothing past them checked. An audio upload picks its
// content type by this.
bool looksLikeWAV(const QByteArray& bytes);
