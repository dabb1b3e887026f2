/* The MNG script grammar. Bison makes an LALR(1) parser of it with default reductions; the
   actions build the node tree and hand every top-level declaration to the file being read.
   A syntax error leaves the parser (which frees what it holds) and is thrown by mngParse. */

%define api.prefix {mng}
%define parse.error verbose
%expect 0

%code requires {
#include "music/MNGNode.h"

#include <string>
}

%code {
#include "fileformats/creaturesException.h"
#include "music/MNGFile.h"
#include "music/mngLexer.h"

#include <exception>

MNGFile* mngCurrentFile = nullptr;

namespace {

/// The first syntax error's message, kept until the parser has freed its stack.
std::string mngErrorMessage;
/// An error thrown by an action, passed on once the parser has freed its stack.
std::exception_ptr mngActionError;

/// Takes a list from the parser: `element` starts it, unless it is no node (a comment).
MNGNodeList* mngListOf(MNGNode* element) {
    auto* list = new MNGNodeList;
    if (element)
        list->emplace_back(element);
    return list;
}

MNGNodeList* mngAppend(MNGNodeList* list, MNGNode* element) {
    if (element)
        list->emplace_back(element);
    return list;
}

/// The text of a name token, whose string the parser gives up.
std::string mngTakeName(std::string* name) {
    std::string text = std::move(*name);
    delete name;
    return text;
}

/// The nodes of a list token, whose vector the parser gives up.
MNGNodeList mngTakeList(MNGNodeList* list) {
    MNGNodeList nodes = std::move(*list);
    delete list;
    return nodes;
}

template <typename T>
std::unique_ptr<T> mngOwn(T* node) {
    return std::unique_ptr<T>(node);
}

} // namespace

int mnglex() {
    return mngLex();
}

// A character outside the language is reported in the lexer's words.
void mngerror(const char* message) {
    mngErrorMessage = mngLexerError.empty() ? std::string(message) : mngLexerError;
}

int mngParse() {
    mngErrorMessage.clear();
    mngActionError = nullptr;
    if (mngparse() == 0)
        return 0;
    if (mngActionError) {
        std::exception_ptr error = mngActionError;
        mngActionError = nullptr;
        std::rethrow_exception(error);
    }
    mngParseError(mngErrorMessage);
}
}

%union {
    float number;
    std::string* name;
    MNGNode* node;
    MNGExpression* expression;
    MNGVariableNode* variable;
    MNGNodeList* list;
    MNGEffectDecNode* effectdec;
    MNGTrackDecNode* trackdec;
    MNGVariableDecNode* variabledec;
}

/* The end token keeps its traditional name in messages. The tokens are declared in the order in
   which messages list the expected ones. */
%token MNG_END 0 "$end"
%token MNG_Variable MNG_Effect MNG_Track MNG_Stage MNG_Pan MNG_Volume MNG_Delay MNG_TempoDelay
%token MNG_Random MNG_FadeIn MNG_FadeOut MNG_BeatLength MNG_AleotoricLayer MNG_LoopLayer MNG_Update
%token MNG_Add MNG_Subtract MNG_Multiply MNG_Divide MNG_SineWave MNG_CosineWave MNG_Voice
%token MNG_Interval MNG_Condition MNG_BeatSynch MNG_UpdateRate MNG_Wave
%token <number> MNG_number
%token <name> MNG_name
%token MNG_comment
%token '(' ',' ')' '{' '}' '='

%type <effectdec> effectdec
%type <trackdec> trackdec
%type <variabledec> variabledec
%type <list> stagelist stagesettinglist track aleotoriclayer looplayer assignmentlist voicecommands
%type <node> stage stagesetting pan effectvolume layervolume delay tempodelay tracksetting fadein fadeout
%type <node> beatlength aleotoriclayerdec looplayerdec aleotoriclayercommand looplayercommand effect
%type <node> updateblock assignment voiceblock voicecommand interval condition beatsynch updaterate wave
%type <expression> expression random add subtract multiply divide sinewave cosinewave
%type <variable> variable

%destructor { delete $$; } <name> <node> <expression> <variable> <list> <effectdec> <trackdec> <variabledec>

%%

statementlist: statement
    | statementlist statement
    ;

statement: effectdec { mngCurrentFile->addEffect($1); }
    | trackdec { mngCurrentFile->addTrack($1); }
    | variabledec { mngCurrentFile->addVariable($1); }
    | MNG_comment
    ;

variabledec: MNG_Variable '(' MNG_name ',' expression ')'
        { $$ = new MNGVariableDecNode(mngTakeName($3), mngOwn($5)); }
    ;

effectdec: MNG_Effect '(' MNG_name ')' '{' stagelist '}'
        { $$ = new MNGEffectDecNode(mngTakeName($3), mngTakeList($6)); }
    ;

stagelist: stage { $$ = mngListOf($1); }
    | stagelist stage { $$ = mngAppend($1, $2); }
    ;

stage: MNG_Stage '{' stagesettinglist '}' { $$ = new MNGStageNode(mngTakeList($3)); }
    | MNG_comment { $$ = nullptr; }
    ;

stagesettinglist: stagesetting { $$ = mngListOf($1); }
    | stagesettinglist stagesetting { $$ = mngAppend($1, $2); }
    ;

stagesetting: pan
    | effectvolume
    | delay
    | tempodelay
    | MNG_comment { $$ = nullptr; }
    ;

pan: MNG_Pan '(' expression ')' { $$ = new MNGPanNode(mngOwn($3)); }
    ;

effectvolume: MNG_Volume '(' expression ')' { $$ = new MNGEffectVolumeNode(mngOwn($3)); }
    ;

layervolume: MNG_Volume '(' expression ')' { $$ = new MNGLayerVolumeNode(mngOwn($3)); }
    ;

delay: MNG_Delay '(' expression ')' { $$ = new MNGDelayNode(mngOwn($3)); }
    ;

tempodelay: MNG_TempoDelay '(' expression ')' { $$ = new MNGTempoDelayNode(mngOwn($3)); }
    ;

random: MNG_Random '(' expression ',' expression ')' { $$ = new MNGRandomNode(mngOwn($3), mngOwn($5)); }
    ;

trackdec: MNG_Track '(' MNG_name ')' '{' track '}'
        { $$ = new MNGTrackDecNode(mngTakeName($3), mngTakeList($6)); }
    ;

track: tracksetting { $$ = mngListOf($1); }
    | track tracksetting { $$ = mngAppend($1, $2); }
    ;

tracksetting: aleotoriclayerdec
    | looplayerdec
    | fadein
    | fadeout
    | beatlength
    | layervolume
    | MNG_comment { $$ = nullptr; }
    ;

fadein: MNG_FadeIn '(' expression ')' { $$ = new MNGFadeInNode(mngOwn($3)); }
    ;

fadeout: MNG_FadeOut '(' expression ')' { $$ = new MNGFadeOutNode(mngOwn($3)); }
    ;

beatlength: MNG_BeatLength '(' expression ')' { $$ = new MNGBeatLengthNode(mngOwn($3)); }
    ;

aleotoriclayerdec: MNG_AleotoricLayer '(' MNG_name ')' '{' aleotoriclayer '}'
        { $$ = new MNGAleotoricLayerNode(mngTakeName($3), mngTakeList($6)); }
    ;

looplayerdec: MNG_LoopLayer '(' MNG_name ')' '{' looplayer '}'
        { $$ = new MNGLoopLayerNode(mngTakeName($3), mngTakeList($6)); }
    ;

aleotoriclayer: aleotoriclayercommand { $$ = mngListOf($1); }
    | aleotoriclayer aleotoriclayercommand { $$ = mngAppend($1, $2); }
    ;

looplayer: looplayercommand { $$ = mngListOf($1); }
    | looplayer looplayercommand { $$ = mngAppend($1, $2); }
    ;

aleotoriclayercommand: effect
    | MNG_comment { $$ = nullptr; }
    | layervolume
    | variabledec { $$ = $1; }
    | updateblock
    | voiceblock
    | beatsynch
    | updaterate
    | interval
    ;

looplayercommand: MNG_comment { $$ = nullptr; }
    | layervolume
    | variabledec { $$ = $1; }
    | updateblock
    | beatsynch
    | wave
    | interval
    | updaterate
    ;

effect: MNG_Effect '(' MNG_name ')' { $$ = new MNGEffectNode(mngTakeName($3)); }
    ;

updateblock: MNG_Update '{' assignmentlist '}' { $$ = new MNGUpdateNode(mngTakeList($3)); }
    ;

assignmentlist: assignment { $$ = mngListOf($1); }
    | assignmentlist assignment { $$ = mngAppend($1, $2); }
    ;

assignment: variable '=' expression { $$ = new MNGAssignmentNode(mngOwn($1), mngOwn($3)); }
    | MNG_comment { $$ = nullptr; }
    ;

variable: MNG_name { $$ = new MNGVariableNode(mngTakeName($1)); }
    | MNG_Interval { $$ = new MNGVariableNode(MNGVariableKind::interval); }
    | MNG_Volume { $$ = new MNGVariableNode(MNGVariableKind::volume); }
    | MNG_Pan { $$ = new MNGVariableNode(MNGVariableKind::pan); }
    ;

expression: add
    | subtract
    | multiply
    | divide
    | sinewave
    | cosinewave
    | random
    | variable { $$ = $1; }
    | MNG_number { $$ = new MNGConstantNode($1); }
    ;

add: MNG_Add '(' expression ',' expression ')' { $$ = new MNGAddNode(mngOwn($3), mngOwn($5)); }
    ;

subtract: MNG_Subtract '(' expression ',' expression ')' { $$ = new MNGSubtractNode(mngOwn($3), mngOwn($5)); }
    ;

multiply: MNG_Multiply '(' expression ',' expression ')' { $$ = new MNGMultiplyNode(mngOwn($3), mngOwn($5)); }
    ;

divide: MNG_Divide '(' expression ',' expression ')' { $$ = new MNGDivideNode(mngOwn($3), mngOwn($5)); }
    ;

sinewave: MNG_SineWave '(' expression ',' expression ')' { $$ = new MNGSineWaveNode(mngOwn($3), mngOwn($5)); }
    ;

cosinewave: MNG_CosineWave '(' expression ',' expression ')'
        { $$ = new MNGCosineWaveNode(mngOwn($3), mngOwn($5)); }
    ;

voiceblock: MNG_Voice '{' voicecommands '}' { $$ = new MNGVoiceNode(mngTakeList($3)); }
    ;

voicecommands: voicecommand { $$ = mngListOf($1); }
    | voicecommands voicecommand { $$ = mngAppend($1, $2); }
    ;

voicecommand: wave
    | interval
    | effect
    | condition
    | updateblock
    ;

interval: MNG_Interval '(' expression ')' { $$ = new MNGIntervalNode(mngOwn($3)); }
    ;

condition: MNG_Condition '(' variable ',' MNG_number ',' MNG_number ')'
        { $$ = new MNGConditionNode(mngOwn($3), $5, $7); }
    ;

beatsynch: MNG_BeatSynch '(' expression ')' { $$ = new MNGBeatSynchNode(mngOwn($3)); }
    ;

updaterate: MNG_UpdateRate '(' expression ')' { $$ = new MNGUpdateRateNode(mngOwn($3)); }
    ;

/* The wave takes its sample at once, so samples go to wave names in textual order. A file
   without a free sample stops the parse; its error is passed on by mngParse. */
wave: MNG_Wave '(' MNG_name ')'
        {
            std::string waveName = mngTakeName($3);
            try {
                $$ = new MNGWaveNode(waveName, *mngCurrentFile);
            } catch (...) {
                mngActionError = std::current_exception();
                YYABORT;
            }
        }
    ;

%%
