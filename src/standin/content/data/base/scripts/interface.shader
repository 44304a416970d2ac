// What the engine and the sample cgame draw their interface with.

white
{
    cull none
    {
        map $white
        blendFunc blend
        rgbGen vertex
        alphaGen vertex
    }
}

console
{
    cull none
    {
        map $white
        blendFunc blend
        rgbGen const ( 0.06 0.08 0.11 )
        alphaGen vertex
    }
}

gfx/2d/bigchars
{
    nopicmip
    cull none
    {
        map gfx/2d/bigchars
        blendFunc blend
        rgbGen vertex
        alphaGen vertex
    }
}

// A sprite in its entity's colour.
gfx/glow
{
    cull none
    {
        clampMap gfx/glow
        blendFunc add
        rgbGen entity
    }
}
