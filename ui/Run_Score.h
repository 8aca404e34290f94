#pragma once
// The high-score table: the ten best scores of the game with the players'
// names, kept in the current user's registry under
// "\Software\Vantrel\Scores\<game id>" as the values "Rank1" to "Rank10".
// Each value is the text form of one entry scrambled by Score_Encode: the
// upper-case hexadecimal of a record (32-bit little-endian score, 32-bit
// little-endian byte count of the name, the name's UTF-8 bytes) whose every
// byte is XORed with the key stream of the game id and the rank: the seed
// s = game id x 1000 + rank (32-bit), and for each byte
// s = s x 134775813 + 1 (modulo 2^32), key byte = s >> 24.
// A missing key or value, or a value that does not decode, reads as the
// empty-rank name and score 0. Rank 1 is the best.
//
// Registry failures throw ERegistryError to the caller.
#include <cstdint>
#include <string>

#include "platform/Platform_Widgets.h"

struct RScoreSettings {
    int background = -1;            // background resource drawn over the form; -1 none
    uint32_t formColor = 0xF0FBFF;  // TColor (red in the lowest byte)
    uint32_t newColor = 0x0000FF;
    uint32_t otherColor = 0x000000;
    std::string fontName = "Times New Roman";
    int fontSize = 12;
    int fontStyle = 0;  // 0 none, 1 bold, 2 italic, 3 both
    bool border = true;
    std::string caption = "Top Ten Players";
    std::string nobody = "<nobody>";
    std::string escape = "press <Escape> to close";
};
extern RScoreSettings ScoreSettings;

struct RScoreEntry {
    std::string name;
    int score = 0;
};

// The scrambled text of an entry and back; Decode is false for a text that
// is not the form of an entry for that game and rank.
std::string Score_Encode(int32_t gameId, int rank, const RScoreEntry& entry);
bool Score_Decode(int32_t gameId, int rank, const std::string& text, RScoreEntry& entry);

// The registry key of the table of the running game.
std::string Score_Key();

// Rank 1 to 10; another rank reads as the empty-rank entry and is never written.
RScoreEntry Score_ReadEntry(int rank);
std::string Score_GetName(int rank);
int Score_GetValue(int rank);
void Score_WriteEntry(int rank, const std::string& name, int score);
// Every rank gets the empty-rank name and 0.
void Score_Clear();
// Inserts at the first rank whose score is strictly lower (the lower ones
// move down, rank 10 drops out); returns that rank, or -1 when the score
// enters nowhere.
int Score_Add(const std::string& name, int score);
// Inserts with an empty name, shows the table modally so that the new entry
// types its name, then stores the typed name. Without a display the table's
// caption is printed to standard error and the typed name is the next
// scripted answer (RUNNER_DIALOG_ANSWERS), else empty.
void Score_Show(int score);

// The table form, made on first use and kept for the run.
TWindow& Score_Form();
// The text of a rank's name label as the form shows it now.
std::string Score_ShownName(int rank);
// The fonts the form shows now: of a rank's labels (1 to 10), and of the
// close hint (any other rank).
TFontSpec Score_ShownFont(int rank);
// Applies a key to the name entry as the form does: Esc or Enter (13) close,
// Backspace (8) removes the last typed character, characters from 32 upward
// are appended. Returns false when the key closes the form.
bool Score_TypeKey(std::string& name, uint32_t character);
