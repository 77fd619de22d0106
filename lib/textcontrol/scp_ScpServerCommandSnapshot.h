// The snapshot commands of the text control protocol: counting, describing, recalling and
// storing a category's snapshots, each in a plain form (the empty category) and an "_ex" form
// naming its category, with their factories.
#ifndef SCP_SCPSERVERCOMMANDSNAPSHOT_H
#define SCP_SCPSERVERCOMMANDSNAPSHOT_H

#include "hlib_defs.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"

namespace SCP {

// What every snapshot command shares: the category, an element only in the "_ex" forms.
class ScpServerCommandSnapshot : public ScpServerCommand {
protected:
    // The subclass passes its own command word. The flag settles for the object's whole life
    // whether category() reads the element or answers the empty text.
    ScpServerCommandSnapshot(const char* word, bool withCategory);
    // The element's text for the "_ex" forms, the empty text for the plain ones.
    const UnicodeString& category() const { return m_withCategory ? m_category.get() : m_empty; }

    // Read its text through category(), which passes over whatever this holds in the plain forms.
    ScpElementAlNum m_category;

private:
    bool m_withCategory;
    // A member and not a local, since category() returns a reference that has to outlive the call.
    UnicodeString m_empty;
};

// One run serves both sscurrent and sscurrent_ex: the _EX subclass changes only the word and the
// category flag, so a change to run reaches both commands.
class ScpServerCommandSSCURRENT : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSCURRENT";
    // Static, not virtual: the _EX subclass hides it with its own, so a call made inside this
    // class yields "sscurrent" even on an _EX object.
    static const char* getCommandName() { return "sscurrent"; }
    // Delegates with the flag off, so category() stays empty. The name can be passed this early
    // because a static function needs no constructed object.
    ScpServerCommandSSCURRENT() : ScpServerCommandSSCURRENT(getCommandName(), false) {}
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

protected:
    // Protected for the _EX subclass, which passes its own word and true; both forms are built
    // through here.
    ScpServerCommandSSCURRENT(const char* word, bool withCategory);

private:
    ScpElementInteger m_index;
    ScpElementAlNum m_status;
};

// The plain and the _ex form share this run as well; inside it they differ in what category()
// answers.
class ScpServerCommandSSRECALL : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSRECALL";
    static const char* getCommandName() { return "ssrecall"; }
    ScpServerCommandSSRECALL() : ScpServerCommandSSRECALL(getCommandName(), false) {}
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

protected:
    ScpServerCommandSSRECALL(const char* word, bool withCategory);

private:
    ScpElementInteger m_index;
};

// Unlike the other plain commands here, this one is not the base of its _ex form:
// ScpServerCommandSSUPDATE_EX has its own run and index, so weigh a change made here for that
// class too.
class ScpServerCommandSSUPDATE : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSUPDATE";
    static const char* getCommandName() { return "ssupdate"; }
    // Takes no word or flag, as nothing in this header derives from the class.
    ScpServerCommandSSUPDATE();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_index;
};

// Also the base of ssinfo_ex, so elements added here become members of both forms.
class ScpServerCommandSSINFO : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSINFO";
    static const char* getCommandName() { return "ssinfo"; }
    ScpServerCommandSSINFO() : ScpServerCommandSSINFO(getCommandName(), false) {}
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

protected:
    ScpServerCommandSSINFO(const char* word, bool withCategory);

private:
    ScpElementInteger m_index;
    ScpElementString m_numtext;
    ScpElementString m_title;
    ScpElementString m_comment;
    ScpElementAlNum m_attrib;
};

// Holds a number but no index element: the command concerns a category's snapshots together, not
// one of them.
class ScpServerCommandSSNUM : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSNUM";
    static const char* getCommandName() { return "ssnum"; }
    ScpServerCommandSSNUM() : ScpServerCommandSSNUM(getCommandName(), false) {}
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

protected:
    ScpServerCommandSSNUM(const char* word, bool withCategory);

private:
    ScpElementInteger m_number;
};

// Inherits run and the elements unchanged; only the word and the flag passed to the base differ.
class ScpServerCommandSSCURRENT_EX : public ScpServerCommandSSCURRENT {
public:
    // Hides the base's constant of the same name, so the type named in the code decides which
    // string is read, not the object's real type.
    static constexpr const char* kClassName = "ScpServerCommandSSCURRENT_EX";
    static const char* getCommandName() { return "sscurrent_ex"; }
    ScpServerCommandSSCURRENT_EX() : ScpServerCommandSSCURRENT(getCommandName(), true) {}
};

class ScpServerCommandSSRECALL_EX : public ScpServerCommandSSRECALL {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSRECALL_EX";
    static const char* getCommandName() { return "ssrecall_ex"; }
    ScpServerCommandSSRECALL_EX() : ScpServerCommandSSRECALL(getCommandName(), true) {}
};

// Derives from the common base directly, so it is no ScpServerCommandSSUPDATE and has to override
// run itself.
class ScpServerCommandSSUPDATE_EX : public ScpServerCommandSnapshot {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSUPDATE_EX";
    static const char* getCommandName() { return "ssupdate_ex"; }
    ScpServerCommandSSUPDATE_EX();
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    ScpElementInteger m_index;
};

// As with sscurrent_ex, the true passed to the base is what lets category() answer the element's
// text.
class ScpServerCommandSSINFO_EX : public ScpServerCommandSSINFO {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSINFO_EX";
    static const char* getCommandName() { return "ssinfo_ex"; }
    ScpServerCommandSSINFO_EX() : ScpServerCommandSSINFO(getCommandName(), true) {}
};

class ScpServerCommandSSNUM_EX : public ScpServerCommandSSNUM {
public:
    static constexpr const char* kClassName = "ScpServerCommandSSNUM_EX";
    static const char* getCommandName() { return "ssnum_ex"; }
    ScpServerCommandSSNUM_EX() : ScpServerCommandSSNUM(getCommandName(), true) {}
};

// The factories add nothing to the template; each one binds a single command type.
class ScpServerCommandFactorySSCURRENT final : public ScpServerCommandFactoryOf<ScpServerCommandSSCURRENT> {};
class ScpServerCommandFactorySSRECALL final : public ScpServerCommandFactoryOf<ScpServerCommandSSRECALL> {};
class ScpServerCommandFactorySSUPDATE final : public ScpServerCommandFactoryOf<ScpServerCommandSSUPDATE> {};
class ScpServerCommandFactorySSINFO final : public ScpServerCommandFactoryOf<ScpServerCommandSSINFO> {};
class ScpServerCommandFactorySSNUM final : public ScpServerCommandFactoryOf<ScpServerCommandSSNUM> {};
// The _EX factories have to name the _EX types: with a plain type here the command built would
// carry the plain word and an empty category.
class ScpServerCommandFactorySSCURRENT_EX final : public ScpServerCommandFactoryOf<ScpServerCommandSSCURRENT_EX> {};
class ScpServerCommandFactorySSRECALL_EX final : public ScpServerCommandFactoryOf<ScpServerCommandSSRECALL_EX> {};
class ScpServerCommandFactorySSUPDATE_EX final : public ScpServerCommandFactoryOf<ScpServerCommandSSUPDATE_EX> {};
class ScpServerCommandFactorySSINFO_EX final : public ScpServerCommandFactoryOf<ScpServerCommandSSINFO_EX> {};
class ScpServerCommandFactorySSNUM_EX final : public ScpServerCommandFactoryOf<ScpServerCommandSSNUM_EX> {};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMANDSNAPSHOT_H
