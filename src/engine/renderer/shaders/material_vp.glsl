// The first statement of a vertex main: tells the fragment stage which material record the draw reads.

#if defined(USE_MATERIAL_SYSTEM) && defined(HAVE_ARB_shader_draw_parameters)
    in_drawID = drawID;
    in_baseInstance = baseInstance;
#endif
