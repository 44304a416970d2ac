// One point for each light tile.

IN vec2 attr_Position; // the tile's centre across the image of the tiles, from -1 to 1
IN vec2 attr_TexCoord0; // the same centre across the window

OUT(smooth) vec2 var_TilePosition;
OUT(smooth) vec2 var_WindowPosition;

void main() {
    gl_Position = vec4(attr_Position, 0.0, 1.0);
    gl_PointSize = 1.0;
    var_TilePosition = attr_Position;
    var_WindowPosition = attr_TexCoord0;
}
