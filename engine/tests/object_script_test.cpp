/*
 * Exercises ObjectScript, which reads script text word by word as a target register, a command and
 * its operands, keeps objects, numbers and colours in registers, and appends the current object's
 * geometry to vertex and face arrays that the caller lends it. The Script fixture lends those
 * arrays through SetRoom, and BuildMesh turns what has accumulated into a new mesh. Because runs
 * append, tests call SetRoom again before a run whose output they count alone. Volume and Closed
 * measure the accumulated surface, so boolean results can be checked without knowing how the faces
 * are cut.
 */
#include "engine/object_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/tests/mesh_fixtures.h"

namespace {

// Duplicates the given mesh into the current object, tessellates four times and normalizes; each
// TESSELATE splits every face into four, so 12 faces grow to 12 × 4^4 = 3072.
const char* const kEnvironmentScript =
    "OBJ DUPLICATE OBJ1\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ TESSELATE\nOBJ NORMALIZE\nEND\n";

// An accumulator with arrays of its own room, as the front end sets one up.
struct Script : ::testing::Test {
    std::vector<MeshVertex> vertices;
    std::vector<MeshFace> faces;
    ObjectScript script;
    void SetUp() override { SetRoom(20000); }
    // Points the script at fresh, zeroed arrays of room elements each and resets both counts,
    // discarding anything accumulated before.
    void SetRoom(int32_t room) {
        vertices.assign(room, MeshVertex{});
        faces.assign(room, MeshFace{});
        script.vertices = vertices.data();
        script.faces = faces.data();
        script.vertexCapacity = script.faceCapacity = room;
        script.vertexCount = script.faceCount = 0;
    }
    // The built mesh is a heap object; tests hand it back through Free.
    MeshObject* Built() { return script.BuildMesh(); }
    static void Free(MeshObject* mesh) {
        mesh->Release();
        delete mesh;
    }
};

// A single space or newline ends a word, so two spaces yield an empty word; CR-LF counts as one
// break, but a lone CR stays inside the word, as in the fourth word here.
TEST(ObjectScriptWords, ReadWordSplitsOnSpacesNewlinesAndCrLf) {
    const char* text = "OBJ  CUBE\r\n1\rX\n";
    int32_t position = 0;
    std::vector<std::string> words;
    for (int i = 0; i < 5; i++) words.push_back(ReadWord(text, &position));
    EXPECT_EQ(words, (std::vector<std::string>{"OBJ", "", "CUBE", "1\rX", ""}));
    EXPECT_EQ(text[position], '\0');
    // At the end of the text the reader stays there.
    EXPECT_STREQ(ReadWord(text, &position), "");
    EXPECT_EQ(text[position], '\0');
}

TEST(ObjectScriptWords, LongWordsAreCutAtTheBuffer) {
    std::string text(3000, 'A');
    text += " END\n";
    int32_t position = 0;
    // A word longer than the buffer comes back as its first 1023 characters, and the rest of it is
    // skipped, since the next read returns END.
    EXPECT_EQ(std::string(ReadWord(text.c_str(), &position)).size(), 1023u);
    EXPECT_STREQ(ReadWord(text.c_str(), &position), "END");
}

// Register and command words map to fixed codes, matched case sensitively; an unknown register
// word gives -1, while an unknown command word gives 0 and END gives -1.
TEST(ObjectScriptWords, Codes) {
    const std::pair<const char*, int32_t> registers[] = {
        {"OBJ1", 0},    {"OBJ4", 3},   {"A0", 2019},  {"A3", 2022}, {"X", 1111},  {"Z", 1113}, {"RGB0", 3001},
        {"RGB3", 3004}, {"ADD", 5012}, {"SUB", 5013}, {"OBJ", -1},  {"obj1", -1}, {"", -1}};
    for (const auto& [word, code] : registers) EXPECT_EQ(ObjectScript::RegisterCode(word), code) << word;
    const std::pair<const char*, int32_t> commands[] = {
        {"CUBE", 1},     {"CYLINDER", 4}, {"DUPLICATE", 8},
        {"BOOLEEN", 10}, {"TAG_NT", 12},  {"TESSELATE_SELECTED", 17},
        {"RADIUS", 19},  {"SUB", 24},     {"MOV", 25},
        {"END", -1},     {"cube", 0},     {"FOO", 0}};
    for (const auto& [word, code] : commands) EXPECT_EQ(ObjectScript::CommandCode(word), code) << word;
}

TEST_F(Script, EnvironmentScriptSpherizesACube) {
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    script.Run(kEnvironmentScript, &cube);
    EXPECT_EQ(script.faceCount, 12 * 256);
    EXPECT_EQ(cube.faceCount, 12);  // the given mesh is not changed
    MeshObject* sphere = Built();
    ASSERT_EQ(sphere->faceCount, 3072);
    for (int v = 0; v < sphere->vertexCount; v++) {
        // Normalizing puts every vertex at sqrt(3), the corner distance of the 2 × 2 × 2 cube.
        EXPECT_NEAR(sphere->vertices[v].position.Length(), std::sqrt(3.0f), 1e-5f) << v;
    }
    // Face vertex pointers in the built mesh are bound to its own vertex array.
    EXPECT_EQ(sphere->faces[5].vertex[1], &sphere->vertices[sphere->faces[5].vertexIndex[1]]);
    Free(sphere);

    // The same script with CR-LF line ends gives the same mesh.
    std::string crlf;
    // Each newline gets a CR in front of it.
    for (const char* c = kEnvironmentScript; *c; c++) {
        if (*c == '\n') crlf += '\r';
        crlf += *c;
    }
    SetRoom(20000);
    script.Run(crlf.c_str(), &cube);
    EXPECT_EQ(script.faceCount, 3072);
    cube.Release();
}

TEST_F(Script, OnlyTheCurrentObjectReachesTheAccumulator) {
    // Geometry left in a numbered object register never reaches the accumulator.
    script.Run("OBJ1 PLANE 2\nEND\n", nullptr);
    EXPECT_EQ(script.vertexCount, 0);
    EXPECT_EQ(script.faceCount, 0);
    // The sizes 2, 4 and 6 are full widths: vertex 0 at (1, -2, -3) in model space lands at (11,
    // -2, -3) after POS 10 0 0.
    script.Run("OBJ CUBE 2 4 6\nOBJ POS 10 0 0\nEND\n", nullptr);
    ASSERT_EQ(script.vertexCount, 24);
    // Accumulated in world space.
    EXPECT_TRUE(Near(script.vertices[0].position, {11, -2, -3}));
    // A second run appends behind the first.
    script.Run("OBJ SPHERE 1 4\nEND\n", nullptr);
    EXPECT_EQ(script.vertexCount, 24 + 14);
    // Appended faces index past the vertices already held: face 12, the sphere's first, starts at
    // 24 + 3.
    EXPECT_EQ(script.faces[12].vertexIndex[0], 24 + 3);
}

TEST_F(Script, NumberRegisters) {
    // Operands may be literals or registers: A0 = 2, A1 = 2 + 3 = 5, A2 = 5 × 5 = 25, A3 = 1 / 4.
    script.Run("A0 MOV 2\nA1 ADD A0 3\nA2 MUL A1 A1\nA3 DIV 1 4\nEND\n", nullptr);
    EXPECT_EQ(script.numbers[1], 5.0f);
    EXPECT_EQ(script.numbers[2], 25.0f);
    EXPECT_EQ(script.numbers[3], 0.25f);
    // NEG flips A1 to -5, SUB gives 1 - (-5) = 6, and RADIUS reads the bounding radius of OBJ1,
    // sqrt(3) for the 2 × 2 × 2 cube.
    script.Run("A0 MOV 2\nA1 ADD A0 3\nA1 NEG\nA2 SUB 1 A1\nOBJ1 CUBE 2 2 2\nA3 RADIUS OBJ1\nEND\n", nullptr);
    EXPECT_EQ(script.numbers[1], -5.0f);
    EXPECT_EQ(script.numbers[2], 6.0f);
    EXPECT_NEAR(script.numbers[3], std::sqrt(3.0f), 1e-6f);
}

TEST_F(Script, UnknownWordsShiftTheCommands) {
    // FOO is no command: 1 starts the next command, whose target is the current object.
    script.Run("OBJ FOO 1 CUBE 2 2 2\nEND\n", nullptr);
    EXPECT_EQ(script.faceCount, 12);
    SetRoom(100);
    // A first line of unknown words adds nothing, the unknown SPIN leaves the cube as it was, and
    // the text ends without a newline.
    script.Run("HELLO WORLD\nOBJ CUBE 1 1 1\nOBJ SPIN 3\nEND", nullptr);
    EXPECT_EQ(script.faceCount, 12);
}

TEST_F(Script, MissingEndStopsAtTheEndOfTheText) {
    // Without END the run stops at the end of the text after the last command: one tessellation
    // makes 12 × 4 = 48 faces.
    script.Run("OBJ CUBE 1 1 1\nOBJ TESSELATE", nullptr);
    EXPECT_EQ(script.faceCount, 48);
    SetRoom(100);
    // A cube given only two sizes still yields its 12 faces.
    script.Run("OBJ CUBE 1 1", nullptr);
    EXPECT_EQ(script.faceCount, 12);
    SetRoom(100);
    // Empty or null text adds nothing.
    script.Run("", nullptr);
    script.Run(nullptr, nullptr);
    EXPECT_EQ(script.faceCount, 0);
}

TEST_F(Script, AccumulatorNeverOverflows) {
    // With room for 30 elements the first cube's 24 vertices fit; the second would need 48, so it
    // is left out whole and the counts stay those of the first.
    SetRoom(30);
    script.Run("OBJ CUBE 1 1 1\nEND\n", nullptr);
    EXPECT_EQ(script.vertexCount, 24);
    script.Run("OBJ CUBE 1 1 1\nEND\n", nullptr);
    EXPECT_EQ(script.vertexCount, 24);
    EXPECT_EQ(script.faceCount, 12);
}

TEST_F(Script, EditingCommands) {
    MeshObject quad;
    quad.MakeQuad(1);
    quad.faces[0].group = 3;
    quad.faces[1].group = 4;
    // The quad is OBJ1 here: OBJ2 takes only its group-4 face, OBJ1 gets texture 7 and TAG_NT 7,
    // the current object copies OBJ1 and is rotated, inverted and centred, and ADD joins it with
    // OBJ2, giving the quad's two faces and OBJ2's one.
    script.Execute(
        "OBJ2 DUPLICATE_SELECTED OBJ1 4\nOBJ1 TEXTURE 7\nOBJ1 TAG_NT 7\nOBJ DUPLICATE OBJ1\nOBJ ROT 0 0 0\n"
        "OBJ INVERSE\nOBJ CENTER\nOBJ ADD OBJ OBJ2\nEND\n",
        &quad, nullptr, nullptr, nullptr);
    ASSERT_EQ(script.faceCount, 3);
    EXPECT_EQ(script.faces[0].texture, 7);
    EXPECT_EQ(script.faces[0].group, 0);
    EXPECT_TRUE(Near(script.faces[0].normal, {0, 1, 0}));  // inverted
    EXPECT_TRUE(Near(script.faces[2].normal, {0, -1, 0}));
    EXPECT_EQ(script.faces[2].group, 4);
    // OBJ2's face comes after the quad's four vertices, so its indices are offset by 4.
    EXPECT_EQ(script.faces[2].vertexIndex[0], 4 + 2);
    // Edits on the register's copy leave the caller's quad untouched.
    EXPECT_EQ(quad.faces[0].texture, 0);
    quad.Release();
}

TEST_F(Script, DiffuseGradientAndEqualBounds) {
    // DIFFUSE Y A0 1 RGB0 RGB1 blends from RGB0 at y = -1 to RGB1 at y = 1: a vertex at y = 0 gets
    // f = 0.5, colour (0.5, 0.25, 0) and alpha 1.
    script.Run(
        "RGB0 0 0 0\nRGB1 1 0.5 0\nA0 MOV -1\nOBJ CUBE 2 2 2\nOBJ TESSELATE\nOBJ DIFFUSE Y A0 1 RGB0 "
        "RGB1\nEND\n",
        nullptr);
    ASSERT_GT(script.vertexCount, 0);
    for (int v = 0; v < script.vertexCount; v++) {
        const MeshVertex& vertex = script.vertices[v];
        const float f = (vertex.position.y + 1) / 2;
        EXPECT_NEAR(vertex.colour.x, f, 1e-5f);
        EXPECT_NEAR(vertex.colour.y, 0.5f * f, 1e-5f);
        EXPECT_EQ(vertex.colour.w, 1.0f);
    }
    SetRoom(1000);
    // Equal bounds 0 and 0 must not divide by zero: vertices with x > 0 take RGB1 and the others
    // RGB0.
    script.Run("RGB0 0 0 0\nRGB1 1 1 1\nOBJ CUBE 2 2 2\nOBJ TESSELATE\nOBJ DIFFUSE X 0 0 RGB0 RGB1\nEND\n",
               nullptr);
    for (int v = 0; v < script.vertexCount; v++) {
        const MeshVertex& vertex = script.vertices[v];
        EXPECT_FALSE(std::isnan(vertex.colour.x));
        EXPECT_EQ(vertex.colour.x, vertex.position.x > 0 ? 1.0f : 0.0f) << v;
    }
}

// Volume and closedness of the accumulated geometry (mesh face winding, normal (c - a) x (b - a)).
double Volume(const ObjectScript& s) {
    double sum = 0;
    for (int f = 0; f < s.faceCount; f++) {
        const int32_t* c = s.faces[f].vertexIndex;
        const Vector3& a = s.vertices[c[0]].position;
        const Vector3& b = s.vertices[c[1]].position;
        const Vector3& d = s.vertices[c[2]].position;
        // Each face adds the signed volume of its tetrahedron with the origin, a · (c × b) / 6,
        // ordered to match this winding, so a closed outward surface sums to its enclosed volume.
        Vector3 cross = d.Cross(b.x, b.y, b.z);
        sum += a.Dot(cross.x, cross.y, cross.z);
    }
    return sum / 6;
}

bool Closed(const ObjectScript& s) {
    // Edges are keyed by rounded end positions rather than indices, since separate pieces may hold
    // their own copies of a point; a closed surface matches each directed edge with as many
    // reverse edges.
    std::map<std::tuple<long, long, long, long, long, long>, int> edges;
    // Rounding to thousandths lets points computed along different paths compare equal.
    auto r = [](float v) { return std::lround(v * 1000); };
    for (int f = 0; f < s.faceCount; f++) {
        for (int k = 0; k < 3; k++) {
            const Vector3& a = s.vertices[s.faces[f].vertexIndex[k]].position;
            const Vector3& b = s.vertices[s.faces[f].vertexIndex[(k + 1) % 3]].position;
            edges[{r(a.x), r(a.y), r(a.z), r(b.x), r(b.y), r(b.z)}]++;
        }
    }
    for (const auto& [e, n] : edges) {
        auto [ax, ay, az, bx, by, bz] = e;
        auto back = edges.find({bx, by, bz, ax, ay, az});
        if (back == edges.end() || back->second != n) return false;
    }
    return true;
}

TEST_F(Script, BooleenOfOverlappingCubes) {
    // SUB keeps each cube's surface outside the other: together the surface of the union.
    script.Run(
        "OBJ1 CUBE 2 2 2\nOBJ2 CUBE 2 2 2\nOBJ2 POS 1 0.5 0.5\nSUB BOOLEEN OBJ1 OBJ2\nOBJ ADD OBJ1 "
        "OBJ2\nEND\n",
        nullptr);
    ASSERT_GT(script.faceCount, 0);
    // Each cube holds 8; the offset (1, 0.5, 0.5) leaves an overlap of 1 × 1.5 × 1.5 = 2.25, so
    // the union holds 16 - 2.25.
    EXPECT_NEAR(Volume(script), 16 - 1 * 1.5 * 1.5, 1e-3);
    EXPECT_TRUE(Closed(script));

    // ADD keeps each surface inside the other: together the surface of the intersection.
    SetRoom(20000);
    script.Run(
        "OBJ1 CUBE 2 2 2\nOBJ2 CUBE 2 2 2\nOBJ2 POS 1 0.5 0.5\nADD BOOLEEN OBJ1 OBJ2\nOBJ ADD OBJ1 "
        "OBJ2\nEND\n",
        nullptr);
    // The intersection is the 2.25 overlap; fabs makes the check independent of the sign.
    EXPECT_NEAR(std::fabs(Volume(script)), 1 * 1.5 * 1.5, 1e-3);
    EXPECT_TRUE(Closed(script));

    // The same register twice, or an empty operand, changes nothing.
    SetRoom(1000);
    script.Run("OBJ1 CUBE 2 2 2\nADD BOOLEEN OBJ1 OBJ1\nSUB BOOLEEN OBJ1 OBJ3\nOBJ DUPLICATE OBJ1\nEND\n",
               nullptr);
    // OBJ3 was never filled, so SUB with it leaves OBJ1 alone and the copied cube keeps its 12
    // faces.
    EXPECT_EQ(script.faceCount, 12);
}

}  // namespace
