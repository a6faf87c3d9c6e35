// QUESTDATALONG as the development server writes it: the stage records, their merge,
// and the markers they make, show and hide.

#include <gtest/gtest.h>

#include "core/record_bounds.h"
#include "platform/engine/resources.h"
#include "quests/quest_fixture.h"

namespace meridian {
namespace {

using testing::QuestStages;
using Stage = ClientLogic::ActiveQuestStage;
namespace proto = server::protocol;

TEST_F(QuestStages, EveryLineFillsItsFieldInOrder) {
  proto::QuestStage q;
  q.uid = 9000000001;
  q.prerequisites[0] = 11, q.prerequisites[1] = 12, q.prerequisites[2] = 13, q.prerequisites[3] = 14;
  q.triggered[0] = 21, q.triggered[1] = 22;
  q.xpBaseReward = 80.5f, q.xpLevelRewardMultiplier = 20.25f, q.goldReward = 10;
  q.itemRewardUid = 31, q.itemRewardType = 4, q.itemRewardSubtype = 18, q.itemRewardCount = 2;
  q.seriesTitle = "Wardens", q.seriesDescription = "Keep the paths safe.", q.title = "Thin the Herd",
  q.description = "Defeat three.", q.conclusion = "Quieter now.", q.failure = "Too many.";
  q.questType = 8, q.questTarget = 41, q.count = 3;
  q.locationLat = -30.25, q.locationLong = 120.5, q.locationRadius = 150;
  q.requiredClass = 2, q.requiredLevel = 5, q.skillRequired = 51;
  q.requiredLocationLat = 1.5, q.requiredLocationLong = 2.5, q.requiredLocationRadius = 15;
  q.forceGiveOnArrival = true, q.repeatable = true, q.npcUid = 61, q.forceGiveOnNpcInteraction = true;
  q.timeStarted = 1700000000, q.timeCompleted = 1700000100;
  q.completed = true, q.failed = true, q.countDone = 2;

  log.clear();
  Stage s(proto::questDataLong(q) + "\nlines after the last field are not read");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(s.UID, 9000000001);
  EXPECT_EQ(std::vector<std::int64_t>({s.Prerequisite1UID, s.Prerequisite2UID, s.Prerequisite3UID, s.Prerequisite4UID,
                                       s.TriggeredQuest1UID, s.TriggeredQuest2UID}),
            std::vector<std::int64_t>({11, 12, 13, 14, 21, 22}));
  EXPECT_EQ(s.xpBaseReward, 80.5f);
  EXPECT_EQ(s.xpLevelRewardMultiplier, 20.25f);
  EXPECT_EQ(s.goldReward, 10);
  EXPECT_EQ(s.itemRewardUID, 31);
  EXPECT_EQ(s.itemRewardType, 4);
  EXPECT_EQ(s.itemRewardSubtype, 18);
  EXPECT_EQ(s.itemRewardCount, 2);
  EXPECT_EQ(std::vector<std::string>({s.questSeriesTitle, s.questSeriesDescription, s.title, s.description,
                                      s.conclusionString, s.failureString}),
            std::vector<std::string>(
                {"Wardens", "Keep the paths safe.", "Thin the Herd", "Defeat three.", "Quieter now.", "Too many."}));
  EXPECT_EQ(s.questType, 8);
  EXPECT_EQ(s.questTarget, 41);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.locationLat, -30.25);
  EXPECT_EQ(s.locationLong, 120.5);
  EXPECT_EQ(s.locationRadiusMeters, 150.0);
  EXPECT_EQ(s.requiredClass, 2);
  EXPECT_EQ(s.requiredLevel, 5);
  EXPECT_EQ(s.skillRequired, 51);
  EXPECT_EQ(s.skillLevelRequired, 0) << "no line fills it";
  EXPECT_EQ(s.requiredLocationLat, 1.5);
  EXPECT_EQ(s.requiredLocationLong, 2.5);
  EXPECT_EQ(s.RequiredLocationRadius, 15.0);
  EXPECT_TRUE(s.forceGiveQuestOnArrival);
  EXPECT_TRUE(s.questRepeatable);
  EXPECT_EQ(s.NPCUID, 61);
  EXPECT_TRUE(s.forceGiveQuestOnNPCInteraction);
  EXPECT_EQ(s.timeQuestStarted, 1700000000);
  EXPECT_EQ(s.timeQuestCompleted, 1700000100);
  EXPECT_EQ(s.assignedPlayerUID, 0) << "no line fills it";
  EXPECT_TRUE(s.completed);
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(s.countCW, 2);
  EXPECT_FALSE(s.questIcon);
}

TEST_F(QuestStages, AMessageThatBreaksOffKeepsTheFieldsReadBeforeTheFault) {
  const std::string full = proto::questDataLong(stage(7, true));
  struct Case {
    const char* what;
    std::string message;
    std::int64_t uid;
    double locationLong;
    bool completed;
  };
  const Case cases[] = {
      {"30 lines: fields of lines 1 to 29", firstLines(full, 30), 7, 120.5, false},
      {"no boolean on line 39", withLine(full, 39, "yes"), 7, 120.5, false},
      {"no number on line 25", withLine(full, 25, "east"), 7, 0.0, false},
      {"no number on line 1", withLine(full, 1, "seven"), 0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    Stage s(c.message);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(s.UID, c.uid);
    EXPECT_EQ(s.locationLong, c.locationLong);
    EXPECT_EQ(s.completed, c.completed);
  }

  log.clear();
  Stage cut(firstLines(full, 30));
  EXPECT_TRUE(log.contains(LogLevel::Error, "line 30 is missing (the message has 30 lines)"));
  EXPECT_EQ(cut.title, "Thin the Herd");
  EXPECT_EQ(cut.count, 3);
  EXPECT_EQ(cut.locationLat, -30.25);
  EXPECT_EQ(cut.requiredLocationLat, 0.0);
  EXPECT_EQ(cut.requiredLocationLong, 0.0);
  EXPECT_EQ(cut.timeQuestStarted, 0);
  EXPECT_EQ(cut.countCW, 0);

  // The field that did not read reaches the log escaped: no terminal control, no line end.
  log.clear();
  Stage hostile(withLine(full, 25, "\x1b[2J\rERROR forged"));
  EXPECT_EQ(log.lines().at(0).text, "\"\\x1B[2J\\rERROR forged\" is not a decimal number");

  // Such a record is still a stage of the list, with its marker.
  logic->dispatch(firstLines(full, 30));
  ASSERT_TRUE(record(7));
  EXPECT_TRUE(record(7)->questIcon);
}

TEST_F(QuestStages, ANewMarkerIsShownEvenCompletedThenCompletionHidesItAndReopeningShowsIt) {
  receive(stage(7, true));
  ASSERT_EQ(ClientLogic::ClientQuestList.size(), 1u);
  EXPECT_TRUE(marker(7).activeSelf());
  EXPECT_EQ(log.count("created"), 1u);
  EXPECT_EQ(log.count("Quest Updated"), 0u);
  EXPECT_EQ(behavior(7).stage, record(7));

  // The same message a second time: the uid is now known, so it takes the update path, and only
  // there does the completed flag hide the marker.
  receive(stage(7, true));
  EXPECT_FALSE(marker(7).activeSelf());
  receive(stage(7, false));
  EXPECT_TRUE(marker(7).activeSelf());
  proto::QuestStage failed = stage(7, false);
  failed.failed = true;
  receive(failed);
  EXPECT_TRUE(marker(7).activeSelf()) << "failing changes nothing on screen";
  EXPECT_TRUE(record(7)->failed);

  EXPECT_EQ(ClientLogic::ClientQuestList.size(), 1u);
  // One for each of the three messages after the first, which logged "created" instead.
  EXPECT_EQ(log.count("Quest Updated"), 3u);
  EXPECT_EQ(log.count("created"), 1u);
  // This routine notice is written at Error level, so a test cannot take an Error entry as a sign
  // of failure here.
  EXPECT_TRUE(log.contains(LogLevel::Error, "Quest Updated"));
}

// The second stage is there to show that an update is matched by uid and does not spill into other
// records.
TEST_F(QuestStages, ALaterMessageChangesOnlyThePlaceTheTimesAndTheProgress) {
  receive(stage(7));
  receive(stage(8));
  // The address is kept to tell a moved marker from one destroyed and made anew, which would look
  // the same by its texts.
  GameObject* first = &marker(7);

  proto::QuestStage later = stage(7);
  later.title = "Another Title";
  later.description = "Another text.";
  later.questType = 2;
  later.goldReward = 99;
  later.locationLong = -4.0;
  later.locationLat = 6.5;
  later.locationRadius = 20;
  later.requiredLocationLong = 3;
  later.npcUid = 5;
  later.timeCompleted = 1700000100;
  later.countDone = 2;
  receive(later);

  std::shared_ptr<Stage> held = record(7);
  EXPECT_EQ(&marker(7), first) << "the same marker";
  EXPECT_EQ(held->title, "Thin the Herd");
  EXPECT_EQ(behavior(7).titleText->text, "Thin the Herd");
  EXPECT_EQ(behavior(7).descriptionText->text, "Defeat three monsters near this place.");
  EXPECT_EQ(held->questType, 1);
  EXPECT_EQ(held->goldReward, 0);
  EXPECT_EQ(held->locationLong, -4.0);
  EXPECT_EQ(held->locationLat, 6.5);
  EXPECT_EQ(held->locationRadiusMeters, 20.0);
  EXPECT_EQ(held->requiredLocationLong, 3.0);
  EXPECT_EQ(held->NPCUID, 5);
  EXPECT_EQ(held->timeQuestCompleted, 1700000100);
  EXPECT_EQ(held->countCW, 2);
  // Longitude goes to x and latitude to z, while the height stays as it was. No step() has run, so
  // the message itself moved the marker.
  EXPECT_EQ(marker(7).transform().position(), glm::vec3(-4.0f, 0.0f, 6.5f)) << "moved to the new place at once";
  EXPECT_EQ(record(8)->locationLong, 120.5) << "the other stage keeps its own";
  EXPECT_EQ(ClientLogic::ClientQuestList.size(), 2u);
  EXPECT_EQ(log.count("Quest Updated"), 1u);
}

TEST_F(QuestStages, AnUpdateLogsWhereTheMarkerAndThePlayersOwnCharacterStand) {
  receive(stage(7));
  marker(7).transform().setPosition({0.0f, 2.5f, 0.0f});
  receive(stage(7));
  EXPECT_TRUE(log.contains(LogLevel::Error, "LOCLOC120.5 2.5 0 0")) << "no local player yet";

  std::shared_ptr<PlayerInstance> self = becomeLocalPlayer(player(3, 12.0, -4.0));
  ASSERT_TRUE(self && self->attachedObject);
  // 12.25 differs from the 12.0 given to player(), so the log line proves that the object's
  // transform is read and not the record's coordinates.
  self->attachedObject->transform().setPosition({12.25f, 3.5f, -4.0f});
  log.clear();
  receive(stage(7));
  EXPECT_TRUE(log.contains(LogLevel::Error, "LOCLOC120.5 2.5 12.25 3.5"));

  // A record whose display object has gone does not count.
  GameObject::destroy(self->attachedObject);
  // The record is still held by self here, so the zeros come from the lost object and not from a
  // missing record.
  log.clear();
  receive(stage(7));
  EXPECT_TRUE(log.contains(LogLevel::Error, "LOCLOC120.5 2.5 0 0"));
}

TEST_F(QuestStages, AMarkerThatIsGoneIsMadeAgainShownAndWithTheFirstTexts) {
  receive(stage(7));
  // Completion hides the first marker, so finding a visible one at the end cannot be a leftover of
  // the old state.
  receive(stage(7, true));
  GameObject::destroy(record(7)->questIcon);  // as when its scene is left
  ASSERT_FALSE(record(7)->questIcon);
  log.clear();

  proto::QuestStage again = stage(7, true);
  again.title = "Another Title";
  receive(again);
  ASSERT_TRUE(record(7)->questIcon);
  EXPECT_TRUE(marker(7).activeSelf()) << "a new marker is shown, completed or not";
  EXPECT_EQ(behavior(7).titleText->text, "Thin the Herd");
  EXPECT_EQ(behavior(7).stage, record(7));
  EXPECT_EQ(marker(7).transform().position(), glm::vec3(120.5f, 0.0f, -30.25f));
  // Both entries come from one message: the record was found and updated, and its missing marker
  // was created. The position line is absent because there was no marker to report when the update
  // began.
  EXPECT_EQ(log.count("Quest Updated"), 1u);
  EXPECT_EQ(log.count("created"), 1u);
  EXPECT_FALSE(log.containsPrefix("LOCLOC"));
}

TEST_F(QuestStages, AMarkerResourceWithoutItsBehaviourFailsTheMessageAndTheNextOneMakesIt) {
  // Replaces the prefab with one that builds a bare object, so the instance lacks the
  // QuestIconBehavior that the message handling needs.
  Resources::registerPrefab(QuestIconBehavior::kPrefab, [](GameObject&) {});
  EXPECT_THROW(receive(stage(7)), MissingObjectError);
  ASSERT_TRUE(record(7)) << "the record is kept";
  EXPECT_FALSE(record(7)->questIcon);
  EXPECT_FALSE(GameObject::find("QuestIcon(Clone)")) << "the broken instance went";

  // Puts the real prefab back under the same name; the kept record then gets its marker from the
  // next message, as one whose marker was destroyed does.
  assets::registerQuestPrefabs();
  receive(stage(7));
  ASSERT_TRUE(record(7)->questIcon);
  // The log was not cleared in between, so a count of one also shows that the failed attempt did
  // not report a marker as created.
  EXPECT_EQ(log.count("created"), 1u);
}

TEST_F(QuestStages, BeyondTheBoundTheStagesToldOfLongestAgoGoWithTheirMarkers) {
  constexpr std::int64_t most = records::kMostQuestStages;
  for (std::int64_t uid = 1; uid <= most; ++uid) receive(stage(uid));
  receive(stage(1, true));  // told of again
  const ObjectRef second = record(2)->questIcon;
  receive(stage(most + 1));
  receive(stage(most + 2));
  ASSERT_EQ(ClientLogic::ClientQuestList.size(), static_cast<std::size_t>(most));
  EXPECT_FALSE(record(2));
  EXPECT_FALSE(record(3));
  EXPECT_TRUE(record(1));
  EXPECT_TRUE(record(most + 2));
  step();
  EXPECT_FALSE(second);
  EXPECT_TRUE(record(most + 2)->questIcon);
}

}  // namespace
}  // namespace meridian
