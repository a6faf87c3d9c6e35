// The server's message forms against the client's field tables, and the parsing of
// the client's commands.

#include <gtest/gtest.h>

#include <functional>

#include "server/protocol/commands.h"
#include "server/protocol/messages.h"
#include "server_test_support.h"
#include "wire/text.h"

namespace meridian::server::protocol {
namespace {

using server::testing::lines;

// Reading a line with the client's parser for its field type must succeed.
enum class As { Int32, Int64, Float, Double, Bool, Text };

// The trace message reads the line with at(), so a message that is too short throws there, before
// the unchecked l[index] below can read past the end. It proves only that a value of the right
// type stands on the line; the tests check the values themselves.
void expectReadable(const std::vector<std::string>& l, std::size_t index, As as) {
  SCOPED_TRACE("line " + std::to_string(index) + ": \"" + l.at(index) + "\"");
  switch (as) {
    case As::Int32: EXPECT_NO_THROW(text::parseInt32(l[index])); break;
    case As::Int64: EXPECT_NO_THROW(text::parseInt64(l[index])); break;
    case As::Float: EXPECT_NO_THROW(text::parseFloat(l[index])); break;
    case As::Double: EXPECT_NO_THROW(text::parseDouble(l[index])); break;
    case As::Bool: EXPECT_NO_THROW(text::parseBool(l[index])); break;
    // Text has no parser that could refuse it, so such a line only has to exist.
    case As::Text: break;
  }
}

TEST(ServerMessages, EveryFormWithFieldsPutsABlankAfterItsKeyword) {
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"LCLWC", loginWithCharacter("Ann", 1, 2)},
      {"CHARSELECTED", characterSelected("Ann", 1, 2)},
      {"PLAYERSHORT", playerShort({})},
      {"MONSTERLONG", monsterLong({})},
      {"MONSTERDESPAWNED", monsterDespawned(5)},
      {"MONSTERDAMAGESHORT", monsterDamage(5, 2.5f)},
      {"QUESTDATALONG", questDataLong({})},
      {"ITEMLONG", itemLong({})},
      {"INVENTORYLONG", inventoryLong({})},
      {"CLIENTEFEECTUPDATE", effectUpdate({})},
      {"SFX", specialEffect(kFlames, true, false, 5)},
      {"TERRAINCHUNKDATA", terrainChunkData(3, 47.25, 8.5, std::vector<std::int16_t>(151 * 151))},
  };
  for (const auto& [keyword, message] : forms) {
    SCOPED_TRACE(keyword);
    EXPECT_EQ(text::keyword(message), keyword);
    // The blank belongs to the expected text: "PLAYERSHORT " passes, "PLAYERSHORT" does not.
    // text::keyword drops it, so the check above cannot notice whether it is there.
    EXPECT_EQ(lines(message).at(0), keyword + " ");
  }
  // Messages without fields are the opposite case: the whole message must equal its keyword, so a
  // trailing blank or a second line would fail.
  for (const std::string& bare : {loginFailed(), characterList(), characterSelectFailed(), accountCreated(),
                                  accountNameInUse(), accountInvalid(), ping(), logout()}) {
    EXPECT_EQ(text::keyword(bare), bare);
  }
  // The loop above compares each message only with itself and would accept a misspelt keyword.
  // These two are therefore pinned to their literal text.
  EXPECT_EQ(loginFailed(), "LFL");
  EXPECT_EQ(ping(), "PING");
}

TEST(ServerMessages, EntryAnswersCarryNameAndUidsOnLinesOneToThree) {
  auto l = lines(loginWithCharacter("Ann\nEvil", 42, -7));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1], "Ann Evil");  // a line break in a name cannot shift the fields
  EXPECT_EQ(text::parseInt64(l[2]), 42);
  EXPECT_EQ(text::parseInt64(l[3]), -7);
}

TEST(ServerMessages, PlayerShortFieldsSitWhereTheClientReadsThem) {
  // The numbers set here all differ from one another, so two fields written in each other's place
  // cannot pass unnoticed.
  PlayerShort p;
  p.uid = 77;
  p.name = "O'Hara";
  p.title = "Warden";
  p.targetUid = 2'000'000'000'005;
  p.targetIsMonster = true;
  p.latitude = 47.3769123;
  p.longitude = -8.5417456;
  p.height = 412.5;
  p.hp = 101;
  p.maxHp = 155;
  p.mp = 102;
  p.maxMp = 103;
  p.sp = 104;
  p.maxSp = 105;
  p.heading = 271.5f;
  p.level = 3;
  p.xp = 350;
  p.nextLevelXp = 600;
  p.strength = 11;
  p.agility = 12;
  p.mind = 13;
  p.vitality = 14;
  p.targetDistance = 8.25f;
  p.colorInt = 4;
  auto l = lines(playerShort(p));
  ASSERT_EQ(l.size(), 30u);
  EXPECT_EQ(text::parseInt64(l[1]), 77);
  EXPECT_EQ(l[2], "O'Hara");
  // This uid does not fit in 32 bits, so a form that narrowed it would fail here.
  EXPECT_EQ(text::parseInt64(l[4]), 2'000'000'000'005);
  EXPECT_FALSE(text::parseBool(l[5]));
  EXPECT_TRUE(text::parseBool(l[6]));
  EXPECT_DOUBLE_EQ(text::parseDouble(l[7]), 47.3769123);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[8]), -8.5417456);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[9]), 412.5);
  const float points[] = {101, 155, 102, 103, 104, 105};  // HP, MAXHP, MP, MAXMP, SP, MAXSP
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(text::parseFloat(l[10 + i]), points[i]) << "line " << 10 + i;
  EXPECT_FLOAT_EQ(text::parseFloat(l[16]), 271.5f);
  const int numbers[] = {3, 350, 600, 11, 12, 13, 14};  // level, XP, nextLevelXP, attributes
  for (int i = 0; i < 7; ++i) EXPECT_EQ(text::parseInt32(l[17 + i]), numbers[i]) << "line " << 17 + i;
  EXPECT_FLOAT_EQ(text::parseFloat(l[28]), 8.25f);
  EXPECT_EQ(text::parseInt32(l[29]), 4);
  // With these five, every line from 1 to 29 has been looked at. Their content is left open, but
  // an empty line is not accepted.
  for (std::size_t i : {3u, 24u, 25u, 26u, 27u}) EXPECT_FALSE(l[i].empty()) << "unread line " << i;
}

TEST(ServerMessages, MonsterLongHas43FieldsWithTheClientsPositions) {
  MonsterLong m;
  m.uid = 2'000'000'000'001;
  m.name = "Grey Wolf";
  m.latitude = 47.1;
  m.longitude = 8.2;
  m.height = 300;
  m.velocityEast = 0.5;
  m.velocityNorth = -0.25;
  m.velocityUp = 0;
  m.targetUid = 9;
  m.hp = 30;
  m.maxHp = 40;
  m.mp = 1;
  m.maxMp = 2;
  m.sp = 3;
  m.maxSp = 4;
  m.inventoryStackCount = 2;
  m.state = "chase";
  auto l = lines(monsterLong(m));
  ASSERT_EQ(l.size(), 43u);
  EXPECT_EQ(text::parseInt64(l[1]), m.uid);
  EXPECT_EQ(l[2], "Grey Wolf");
  EXPECT_DOUBLE_EQ(text::parseDouble(l[13]), 47.1);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[14]), 8.2);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[15]), 300);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[16]), 0.5);    // east
  EXPECT_DOUBLE_EQ(text::parseDouble(l[17]), -0.25);  // north
  EXPECT_DOUBLE_EQ(text::parseDouble(l[18]), 0);      // up
  EXPECT_EQ(text::parseInt64(l[19]), 9);
  const float points[] = {30, 40, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(text::parseFloat(l[20 + i]), points[i]) << "line " << 20 + i;
  EXPECT_EQ(text::parseInt32(l[42]), 2);
  for (std::size_t i = 3; i <= 41; ++i) {
    if (i < 13 || i > 25) {
      EXPECT_FALSE(l[i].empty()) << "unread line " << i;
    }
  }
}

TEST(ServerMessages, QuestDataLongHas42LinesEachReadableAsTheClientParsesIt) {
  QuestStage q;
  q.uid = 31;
  q.title = "Thin the Herd";
  q.description = "Defeat three monsters.";
  q.questType = 1;
  q.count = 3;
  q.locationLat = -30.25;
  q.locationLong = 120.5;
  q.completed = true;
  q.countDone = 2;
  auto l = lines(questDataLong(q));
  ASSERT_EQ(l.size(), 42u);
  const std::vector<std::pair<std::size_t, As>> types = {
      {1, As::Int64},   {2, As::Int64},   {3, As::Int64},  {4, As::Int64},  {5, As::Int64},  {6, As::Int64},
      {7, As::Int64},   {8, As::Float},   {9, As::Float},  {10, As::Int32}, {11, As::Int64}, {12, As::Int32},
      {13, As::Int32},  {14, As::Int32},  {15, As::Text},  {16, As::Text},  {17, As::Text},  {18, As::Text},
      {19, As::Text},   {20, As::Text},   {21, As::Int32}, {22, As::Int64}, {23, As::Int32}, {24, As::Double},
      {25, As::Double}, {26, As::Double}, {27, As::Int32}, {28, As::Int32}, {29, As::Int64}, {30, As::Double},
      {31, As::Double}, {32, As::Double}, {33, As::Bool},  {34, As::Bool},  {35, As::Int64}, {36, As::Bool},
      {37, As::Int64},  {38, As::Int64},  {39, As::Bool},  {40, As::Bool},  {41, As::Int32}};
  for (auto [index, as] : types) expectReadable(l, index, as);
  EXPECT_EQ(text::parseInt64(l[1]), 31);
  EXPECT_EQ(l[17], "Thin the Herd");
  EXPECT_EQ(l[18], "Defeat three monsters.");
  EXPECT_EQ(text::parseInt32(l[21]), 1);
  EXPECT_EQ(text::parseInt32(l[23]), 3);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[24]), -30.25);  // north
  EXPECT_DOUBLE_EQ(text::parseDouble(l[25]), 120.5);   // east
  EXPECT_TRUE(text::parseBool(l[39]));
  EXPECT_FALSE(text::parseBool(l[40]));
  EXPECT_EQ(text::parseInt32(l[41]), 2);
}

TEST(ServerMessages, ItemsInventoriesEffectsAndFlames) {
  auto item = lines(itemLong({12, 5, 3, "Wolf Pelt", "Crafting", true}));
  ASSERT_EQ(item.size(), 7u);
  EXPECT_EQ(text::parseInt64(item[1]), 12);
  EXPECT_EQ(text::parseInt64(item[2]), 5);
  EXPECT_EQ(text::parseInt32(item[3]), 3);
  EXPECT_EQ(item[4], "Wolf Pelt");
  EXPECT_EQ(item[5], "Crafting");
  EXPECT_TRUE(text::parseBool(item[6]));

  Inventory inv;
  inv.uid = 5;
  inv.latitude = 1.5;
  inv.longitude = 2.5;
  inv.owningPlayerUid = 77;
  inv.ownedByPlayer = true;
  inv.stacks = {12, 13};
  auto l = lines(inventoryLong(inv));
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(text::parseInt64(l[1]), 5);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[2]), 1.5);
  EXPECT_DOUBLE_EQ(text::parseDouble(l[3]), 2.5);
  // Three owner uids stand side by side, and those not set are sent as 0 rather than left out,
  // which keeps the later lines in place.
  EXPECT_EQ(text::parseInt64(l[4]), 0);   // faction
  EXPECT_EQ(text::parseInt64(l[5]), 0);   // non-player
  EXPECT_EQ(text::parseInt64(l[6]), 77);  // player
  EXPECT_FALSE(text::parseBool(l[7]));
  EXPECT_FALSE(text::parseBool(l[8]));
  EXPECT_TRUE(text::parseBool(l[9]));
  EXPECT_FALSE(text::parseBool(l[10]));
  EXPECT_EQ(text::parseInt32(l[11]), 2);
  EXPECT_EQ(text::parseInt64(l[12]), 12);
  EXPECT_EQ(text::parseInt64(l[13]), 13);

  Effect e{77, 2'000'000'000'001, 101, 9, "Burning Hot", EffectType::CombatDamage, 3.5f, 2};
  auto fx = lines(effectUpdate(e));
  ASSERT_EQ(fx.size(), 9u);
  EXPECT_EQ(text::parseInt64(fx[1]), 77);
  EXPECT_EQ(text::parseInt64(fx[3]), 101);
  EXPECT_EQ(text::parseInt64(fx[4]), 9);
  EXPECT_EQ(fx[5], "Burning Hot");
  // The effect type travels as a number, and CombatDamage has to be 1; renumbering the enum would
  // change the message.
  EXPECT_EQ(text::parseInt32(fx[6]), 1);
  EXPECT_FLOAT_EQ(text::parseFloat(fx[7]), 3.5f);
  EXPECT_FLOAT_EQ(text::parseFloat(fx[8]), 2);

  auto flames = lines(specialEffect(kFlames, false, true, 2'000'000'000'001));
  ASSERT_EQ(flames.size(), 5u);
  EXPECT_EQ(text::parseInt32(flames[1]), 1);
  // The two flags are given different values so that writing them in the wrong order fails.
  EXPECT_FALSE(text::parseBool(flames[2]));
  EXPECT_TRUE(text::parseBool(flames[3]));
  EXPECT_EQ(text::parseInt64(flames[4]), 2'000'000'000'001);

  auto damage = lines(monsterDamage(4, 12.5f));
  ASSERT_EQ(damage.size(), 3u);
  EXPECT_FLOAT_EQ(text::parseFloat(damage[2]), 12.5f);
}

TEST(ServerMessages, TerrainChunkHeaderIsAsciiAndTheBlockFollowsTheMarkerInColumnOrder) {
  // Heights are stored column by column, so a point is at column * 151 + row. Its two bytes start
  // at twice that index in the block: index 151 is at byte 302, and the last, 22800, at byte
  // 45600.
  std::vector<std::int16_t> heights(151 * 151, 0);
  heights[1] = 0x0102;      // row 1, column 0
  heights[151] = -2;        // row 0, column 1
  heights.back() = 0x7FFF;  // row 150, column 150
  std::string m = terrainChunkData(648'000'123, 47.37, -8.54, heights);
  std::size_t marker = m.find("TERRAINDATASTARTS");
  ASSERT_NE(marker, std::string::npos);
  // Everything ahead of the marker has to be plain ASCII; bytes of 0x80 and above may appear only
  // in the binary block after it.
  for (std::size_t i = 0; i < marker; ++i) ASSERT_LT(static_cast<unsigned char>(m[i]), 0x80) << "byte " << i;
  auto header = lines(m.substr(0, marker));
  ASSERT_EQ(header.size(), 7u);  // keyword, five values, and the marker's line
  EXPECT_EQ(text::parseInt32(header[1]), 1);
  EXPECT_EQ(text::parseInt32(header[2]), 648'000'123);
  EXPECT_DOUBLE_EQ(text::parseDouble(header[3]), 47.37);
  EXPECT_DOUBLE_EQ(text::parseDouble(header[4]), -8.54);
  // The announced size is in bytes: 151 * 151 = 22801 heights of two bytes each make 45602.
  EXPECT_EQ(text::parseInt32(header[5]), 45602);
  // The marker is 17 characters long and the block starts directly behind it, with no line break
  // between. The size check below also rules out anything after the block.
  const std::size_t block = marker + 17;
  ASSERT_EQ(m.size() - block, 45602u);
  // char may be signed, in which case 0xFE would compare as -2; the cast keeps the comparisons
  // between 0 and 255.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(m[block + i]); };
  EXPECT_EQ(byte(2), 0x02);  // little-endian
  EXPECT_EQ(byte(3), 0x01);
  EXPECT_EQ(byte(302), 0xFE);
  EXPECT_EQ(byte(303), 0xFF);
  EXPECT_EQ(byte(45600), 0xFF);
  EXPECT_EQ(byte(45601), 0x7F);
  // Ten heights instead of 22801: a grid of the wrong size is refused, not padded or cut.
  EXPECT_THROW(terrainChunkData(1, 0, 0, std::vector<std::int16_t>(10)), std::invalid_argument);
}

TEST(ClientCommands, ParseInTheFormsTheClientSends) {
  // std::get throws when the variant holds another type, so each of these calls also checks which
  // command was recognised.
  auto login = std::get<Login>(parseCommand("LOGIN bob 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"));
  EXPECT_EQ(login.userName, "bob");
  EXPECT_EQ(login.digest, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  // The last word is the digest and everything between keyword and digest is the user name, so an
  // extra blank lengthens the name instead of causing an error.
  auto spaced = std::get<Login>(parseCommand("LOGIN bob smith abc"));
  EXPECT_EQ(spaced.userName, "bob smith");  // kept whole, refused later as a user name

  auto account = std::get<AccountCreation>(parseCommand("ACCOUNTCREATION o'neil_% abc x@y.org"));
  EXPECT_EQ(account.userName, "o'neil_%");
  EXPECT_EQ(account.email, "x@y.org");

  // Character names follow a line break and may contain blanks. The keyword before the break is
  // accepted with or without a trailing blank.
  EXPECT_EQ(std::get<CharacterSelect>(parseCommand("CHARSELECT\nBob the Bold")).name, "Bob the Bold");
  EXPECT_EQ(std::get<CharacterCreate>(parseCommand("CHARCREATENEW \nBob")).name, "Bob");
  // The parser hands quotes and semicolons on unchanged; it does no escaping of its own.
  EXPECT_EQ(std::get<CharacterCreate>(parseCommand("CHARCREATENEW \n'; DROP TABLE characters;--")).name,
            "'; DROP TABLE characters;--");

  // The doubled blank after the keyword and the one at the end must not count as empty values.
  auto level = std::get<LevelUp>(parseCommand("LEVELMEPLEASE  12 10 11 12 "));
  EXPECT_EQ(level.strength, 12);
  EXPECT_EQ(level.agility, 10);
  EXPECT_EQ(level.mind, 11);
  EXPECT_EQ(level.vitality, 12);

  auto attack = std::get<Attack>(parseCommand("PLAYERDOATTACK 5012 False 2 False True "));
  EXPECT_EQ(attack.targetUid, 5012);
  EXPECT_FALSE(attack.firstAbility);
  EXPECT_EQ(attack.ability, 2);
  EXPECT_FALSE(attack.targetIsPlayer);
  EXPECT_TRUE(attack.targetIsMonster);

  auto target = std::get<TargetSelect>(parseCommand("PLAYERTARGETSELECT 5012 False True"));
  EXPECT_EQ(target.uid, 5012);
  EXPECT_TRUE(target.isMonster);

  auto l = std::get<Location>(parseCommand("LOCATION 12.5 -7.25 30 90 15.0234 1.5 14.9 1E-05 3 True"));
  EXPECT_DOUBLE_EQ(l.latitude, 12.5);
  EXPECT_DOUBLE_EQ(l.longitude, -7.25);
  EXPECT_DOUBLE_EQ(l.altitude, 30);
  EXPECT_DOUBLE_EQ(l.heading, 90);
  // The eighth value is in exponent form, 1E-05, which the number parser has to accept.
  EXPECT_DOUBLE_EQ(l.averageMonsters, 1e-5);
  EXPECT_EQ(l.colorInt, 3);
  EXPECT_TRUE(l.originReset);

  EXPECT_TRUE(std::holds_alternative<Pong>(parseCommand("PONG PING")));
  EXPECT_EQ(std::get<Debug>(parseCommand("DEBUG No Location")).text, "No Location");
  // An unfamiliar keyword is a result, not an error; CommandError is kept for known commands with
  // bad values, as the next test shows.
  EXPECT_EQ(std::get<Unknown>(parseCommand("FLY away")).keyword, "FLY");
}

TEST(ClientCommands, MalformedValuesOfKnownCommandsAreErrors) {
  for (const char* bad :
       {"LOGIN", "LOGIN bob", "LOGIN  ", "ACCOUNTCREATION a b", "ACCOUNTCREATION a b c d", "LEVELMEPLEASE  1 2 3",
        "LEVELMEPLEASE  1 2 x 4 ", "PLAYERDOATTACK 5 False 2 False", "PLAYERDOATTACK 5 maybe 2 False True ",
        "PLAYERTARGETSELECT 5 False", "LOCATION 1 2 3 4 5 6 7 8 9", "LOCATION 1 2 3 4 5 6 7 8 nine False",
        "LEVELMEPLEASE  99999999999 1 1 1 "}) {
    EXPECT_THROW(parseCommand(bad), CommandError) << bad;
  }
}

}  // namespace
}  // namespace meridian::server::protocol
