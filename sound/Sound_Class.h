#pragma once
// CSound: one sound resource. It keeps the bytes of its sound file with its
// kind, effect set, volume and pan, and makes a sample of the sound engine
// from them when needed (at the game start when preloaded, else at its first
// use through GetSoundId). A sound the engine cannot play from memory falls
// back, for good, to the media player through a temporary copy of its file.
#include <cstdint>
#include <memory>
#include <string>

class CStream;

class CSound {
public:
    CSound();
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    int Kind() const { return s_kind; }
    bool Preload() const { return s_preload; }
    int32_t Effects() const { return s_effects; }
    double Volume() const { return s_volume; }
    double Pan() const { return s_pan; }
    const std::string& Extension() const { return s_extension; }
    const std::string& OrigName() const { return s_origname; }
    bool HasData() const { return s_sound != nullptr; }
    const std::string& TempFile() const { return s_fname; }
    // The engine's id as it stands (-1 for none), without making a sample.
    int SoundId() const { return s_soundid; }

    void Clear();
    // The sound record (version 800); false on another version.
    bool LoadFromStream(CStream& str);
    // Writes the record LoadFromStream reads.
    void SaveToStream(CStream& str) const;
    // False when the file does not exist; else the file becomes the sound's
    // data with the given kind and preload, and the sound is prepared.
    bool LoadFromFile(const std::string& fname, int kind, bool preload);
    void Prepare();
    void Restore();
    void Discard();
    int GetSoundId();

    // Fields of the record (the game data writer fills them).
    int s_kind = -1;
    std::string s_extension;
    std::string s_origname;
    std::unique_ptr<CStream> s_sound;
    bool s_preload = true;
    int32_t s_effects = 0;
    double s_volume = 1.0;
    double s_pan = 0.0;

private:
    int s_soundid = -1;
    std::string s_fname;
};
