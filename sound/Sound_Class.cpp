/*
 * Keeps a sound resource's file bytes and settings, reads and writes them as a versioned record,
 * and turns them into a sample of the sound engine. LoadFromStream and LoadFromFile both start
 * from Clear. Restore makes the engine sample either from the bytes in memory or, for the media
 * kind, from a temporary file written once, and then pushes effects, volume and pan. Prepare
 * restores at once only for preloaded sounds, and GetSoundId restores on demand when no sample
 * exists. Discard drops the sample but keeps the data, so a later GetSoundId can make it again.
 */
#include "sound/Sound_Class.h"

#include <cctype>
#include <filesystem>

#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "sound/Sound_DirectX.h"

namespace {

// The extension as the temporary file's own: a dot and letters, digits,
// "_" or "-" only, so that stored data cannot name a place outside the run
// folder; anything else gives no extension.
std::string SafeExtension(const std::string& ext) {
    // Example: ".ogg" passes, while "..x", "/a" or anything over 16 characters gives "", so the
    // temporary name gets no extension.
    if (ext.empty() || ext[0] != '.' || ext.size() > 16) return std::string();
    for (std::size_t i = 1; i < ext.size(); ++i) {
        const char c = ext[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return std::string();
    }
    return ext;
}

}  // namespace

CSound::CSound() { Clear(); }

CSound::~CSound() { Clear(); }

void CSound::Clear() {
    s_kind = -1;
    s_extension.clear();
    s_origname.clear();
    s_effects = 0;
    s_volume = 1.0;
    s_pan = 0.0;
    s_preload = true;
    s_sound.reset();
    // The engine sample is deleted before the id is reset, so clearing a prepared sound releases
    // it; the constructor depends on s_soundid starting at -1 to skip this.
    if (s_soundid >= 0) Sound_DeleteSample(s_soundid);
    s_soundid = -1;
    s_fname.clear();
}

bool CSound::LoadFromStream(CStream& str) {
    Clear();
    // Clear has already run, so a rejected record leaves an empty sound of kind -1.
    if (str.ReadInteger() != kVersionSound) return false;
    s_kind = str.ReadInteger();
    s_extension = str.ReadString();
    s_origname = str.ReadString();
    // The flag says whether stream bytes follow; SaveToStream writes it from s_sound in the same
    // position.
    if (str.ReadBoolean()) s_sound = str.ReadStream();
    s_effects = str.ReadInteger();
    s_volume = str.ReadReal();
    s_pan = str.ReadReal();
    s_preload = str.ReadBoolean();
    return true;
}

void CSound::SaveToStream(CStream& str) const {
    str.WriteInteger(kVersionSound);
    str.WriteInteger(s_kind);
    str.WriteString(s_extension);
    str.WriteString(s_origname);
    str.WriteBoolean(s_sound != nullptr);
    if (s_sound) str.WriteStream(*s_sound);
    str.WriteInteger(s_effects);
    str.WriteReal(s_volume);
    str.WriteReal(s_pan);
    str.WriteBoolean(s_preload);
}

bool CSound::LoadFromFile(const std::string& fname, int kind, bool preload) {
    Clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fname, ec)) return false;
    const std::filesystem::path path(fname);
    s_extension = path.extension().string();
    s_origname = path.filename().string();
    // The bytes become s_sound only after the whole file was read, so a failed read leaves the
    // sound cleared.
    auto data = std::make_unique<CStream>();
    try {
        data->LoadFromFile(fname);
    } catch (const std::exception&) {
        return false;
    }
    s_sound = std::move(data);
    s_kind = kind;
    s_preload = preload;
    Prepare();
    return true;
}

void CSound::Prepare() {
    if (s_preload) Restore();
}

void CSound::Restore() {
    // A sample made before goes first, so that restoring twice keeps one.
    if (s_soundid >= 0) {
        Sound_DeleteSample(s_soundid);
        s_soundid = -1;
    }
    if (s_kind >= kSoundNormal && s_kind <= kSound3D) {
        if (!s_sound) return;
        s_soundid = Sound_LoadSampleFromStream(s_sound->Bytes(), s_kind);
        // A kind the engine rejects from memory becomes kSoundMedia for good, so the block below
        // writes the temporary file.
        if (s_soundid < 0) s_kind = kSoundMedia;
    }
    if (s_kind == kSoundMedia) {
        if (s_sound) {
            if (File_TempDirectory().empty()) return;
            const std::string name = File_UniqueTempName(SafeExtension(s_extension));
            try {
                s_sound->SaveToFile(name);
            } catch (const std::exception&) {
                return;
            }
            // Once the file is written the in-memory bytes are dropped, and from then on only
            // s_fname holds the data.
            s_fname = name;
            s_sound.reset();
        }
        if (s_fname.empty()) return;
        s_soundid = Sound_LoadSampleFromFile(s_fname, kSoundMedia);
    }
    // Effects are pushed only when some are set, but volume (with no fade) and pan always are.
    if (s_soundid < 0) return;
    if (s_effects != 0) Sound_SetSampleEffects(s_soundid, s_effects);
    Sound_SetSampleVolume(s_soundid, 0, s_volume);
    Sound_SetSamplePan(s_soundid, s_pan);
}

void CSound::Discard() {
    if (s_soundid >= 0) Sound_DeleteSample(s_soundid);
    s_soundid = -1;
}

int CSound::GetSoundId() {
    if (s_soundid < 0) Restore();
    return s_soundid;
}
