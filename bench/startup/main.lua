-- The first update ends the program, as the game's first step ends the game.
function love.update()
    love.event.quit()
end
