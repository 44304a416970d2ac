// How the forward light renderer shapes a light: its fall-off along one axis, then across the other two.

lights/defaultPointLight
{
    {
        stage attenuationMapZ
        map lights/squarelight1a
        edgeClamp
    }
    {
        stage attenuationMapXY
        map lights/spot
        colored
        edgeClamp
    }
}

lights/defaultProjectedLight
{
    {
        stage attenuationMapZ
        map lights/squarelight1a
        edgeClamp
    }
    {
        stage attenuationMapXY
        map lights/spot
        colored
        edgeClamp
    }
}

lights/defaultDynamicLight
{
    {
        stage attenuationMapZ
        map lights/squarelight1a
        edgeClamp
    }
    {
        stage attenuationMapXY
        map lights/spot
        colored
        edgeClamp
    }
}
