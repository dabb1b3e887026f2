// The creature model: the genetic individual that a creature agent carries.
#pragma once

#include <cstdint>
#include <memory>

class CreatureAgent;
class genomeFile;

/// What a creature is, apart from its body: its genome, sex and variant, and how far its
/// life has gone. Owned by its creature agent.
class Creature {
public:
    Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);
    virtual ~Creature();
    Creature(const Creature&) = delete;
    Creature& operator=(const Creature&) = delete;

    const std::shared_ptr<genomeFile>& getGenome() const { return genome; }
    bool isFemale() const { return female; }
    uint8_t getVariant() const { return variant; }
    CreatureAgent* getAgent() const { return agent; }
    uint32_t getAgeInTicks() const { return ageInTicks; }
    /// 0 embryo up to 6; advancing past 6 kills.
    int getLifeStage() const { return lifeStage; }

protected:
    std::shared_ptr<genomeFile> genome;
    bool female;
    uint8_t variant;
    CreatureAgent* agent;
    uint32_t ageInTicks = 0;
    int lifeStage = 0;
};
