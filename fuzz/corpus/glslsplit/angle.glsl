<Fragment>
void main() {}
<Vertex>
