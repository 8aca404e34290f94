// The game data writer (library half of gamepack).
