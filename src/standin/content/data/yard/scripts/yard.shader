// The yard's materials. Each texture has a normal map beside it, whose alpha channel holds its height.

textures/yard/paving
{
    {
        diffuseMap textures/yard/paving
        normalMap textures/yard/paving_n
    }
}

textures/yard/ashlar
{
    {
        diffuseMap textures/yard/ashlar
        normalMap textures/yard/ashlar_n
    }
}

textures/yard/plaster
{
    {
        diffuseMap textures/yard/plaster
        normalMap textures/yard/plaster_n
    }
}

textures/yard/limestone
{
    {
        diffuseMap textures/yard/limestone
        normalMap textures/yard/limestone_n
    }
}

textures/yard/voussoirs
{
    {
        diffuseMap textures/yard/voussoirs
        normalMap textures/yard/voussoirs_n
    }
}

textures/yard/roof
{
    {
        diffuseMap textures/yard/roof
        normalMap textures/yard/roof_n
    }
}

textures/yard/wood
{
    {
        diffuseMap textures/yard/wood
        normalMap textures/yard/wood_n
    }
}

textures/yard/mosaic
{
    {
        diffuseMap textures/yard/mosaic
        normalMap textures/yard/mosaic_n
    }
}

textures/yard/terracotta
{
    {
        diffuseMap textures/yard/terracotta
        normalMap textures/yard/terracotta_n
    }
}

textures/yard/iron
{
    {
        diffuseMap textures/yard/iron
        normalMap textures/yard/iron_n
    }
}

textures/yard/door
{
    {
        diffuseMap textures/yard/door
        normalMap textures/yard/door_n
    }
}

textures/yard/shutter
{
    {
        diffuseMap textures/yard/shutter
        normalMap textures/yard/shutter_n
    }
}

textures/yard/window
{
    {
        diffuseMap textures/yard/window
        normalMap textures/yard/window_n
    }
}

textures/yard/clip
{
    {
        diffuseMap textures/yard/clip
        normalMap textures/yard/clip_n
    }
}

textures/yard/leaves
{
    cull none
    {
        diffuseMap textures/yard/leaves
        alphaFunc GE128
    }
}

textures/yard/blossom
{
    cull none
    {
        diffuseMap textures/yard/blossom
        alphaFunc GE128
    }
}

textures/yard/cypress
{
    cull none
    {
        diffuseMap textures/yard/cypress
        alphaFunc GE128
    }
}

// It sways in the wind.
textures/yard/banner
{
    cull none
    deformVertexes wave 48 sin 0 1.5 0 0.4
    {
        diffuseMap textures/yard/banner
        alphaFunc GE128
    }
}

// With liquid mapping, the pool shows its floor through ripples and fogs it with depth; without, it is a tinted
// translucent sheet.
textures/yard/water
{
    surfaceparm trans
    surfaceparm nolightmap
    sort underwater
    {
        stage liquidMap
        map textures/yard/water_n
        maskDepth
        blendFunc blend
        alphaGen const 0.7
        rgbGen const ( 0.12 0.3 0.34 )
        fogDensity 0.03
        fresnelScale 0.3
        tcMod scroll 0.02 0.01
    }
}

textures/yard/mirror
{
    mirror
    surfaceparm nolightmap
    {
        map textures/yard/mirror
        blendFunc blend
        alphaGen const 0.15
    }
}

textures/yard/portal
{
    portal 768
    surfaceparm nolightmap
    {
        map textures/yard/water
        blendFunc blend
        alphaGen portal 768
    }
}

textures/yard/screen
{
    surfaceparm nolightmap
    {
        videoMap screen
    }
}

// The air over the brazier shimmers, and glows faintly.
textures/yard/haze
{
    surfaceparm nolightmap
    surfaceparm trans
    cull none
    {
        stage heathazeMap
        map textures/yard/water_n
        maskDepth
        deformMagnitude 1
        tcMod scroll 0 0.5
    }
    {
        map textures/yard/flame
        blendFunc add
        rgbGen const ( 0.04 0.03 0.02 )
    }
}

textures/yard/flame
{
    surfaceparm nolightmap
    surfaceparm trans
    cull none
    {
        map textures/yard/flame
        blendFunc add
        tcMod scroll 0 0.6
    }
}

textures/yard/mist
{
    surfaceparm nolightmap
    surfaceparm fog
    fogParms ( 0.62 0.64 0.66 ) 320
}

// A clear sky with the sun in the south-west, and clouds that drift over it.
textures/yard/sky
{
    surfaceparm sky
    surfaceparm nolightmap
    skyparms textures/yard/env/sky 512 -
    {
        map textures/yard/clouds
        blendFunc blend
        tcMod scale 2 2
        tcMod scroll 0.004 0.002
    }
}
