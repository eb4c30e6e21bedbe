[Vertex]
#version 120
uniform mat4 wvp;
uniform mat4 world;
varying vec3 normal;
varying vec4 colour;
varying vec2 uv;
void main()
{
    gl_Position = wvp * gl_Vertex;
    normal = (world * vec4(gl_Normal, 0.0)).xyz;
    colour = gl_Color;
    uv = gl_MultiTexCoord0.xy;
}
[Fragment]
#version 120
uniform float time;
uniform float turn;
uniform vec4 ambient;
uniform float textured; // 1: the colour times the texture on unit 0
uniform sampler2D image;
varying vec3 normal;
varying vec4 colour;
varying vec2 uv;
void main()
{
    vec3 light = normalize(vec3(cos(time * turn), 0.8, sin(time * turn)));
    // With culling off a back face is lit from the side it is seen from.
    vec3 n = gl_FrontFacing ? normalize(normal) : -normalize(normal);
    float diffuse = max(dot(n, light), 0.0);
    vec3 base = colour.rgb * mix(vec3(1.0), texture2D(image, uv).rgb, textured);
    vec3 lit = base * (ambient.rgb + diffuse * (1.0 - ambient.rgb));
    gl_FragColor = vec4(lit, 1.0);
}
