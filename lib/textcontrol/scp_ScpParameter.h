// The parameter model the application derives for the text control protocol's server; every
// operation it does not override answers as if nothing were there.
#ifndef SCP_SCPPARAMETER_H
#define SCP_SCPPARAMETER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "scp_IScpParameterCallback.h"
#include "scp_ScpAttrib.h"
#include "scp_ScpSessionParam.h"
#include "scp_ScpUtil.h"

namespace SCP {

// session: the server's 0-based session; index, x and y select the value.
class ScpParameter {
public:
    // The callback starts out null and stays so until m_pCallback is assigned, so code that
    // reports through getCallback() has to allow for null before initialize() has run.
    ScpParameter() : m_pCallback(nullptr) {}
    virtual ~ScpParameter() {}

    // ScpServer passes itself in here while it is still setting up and ignores the returned
    // status, so an override cannot stop the server's start by returning an error. At that moment
    // the server has no sessions yet, so a change reported from inside this call reaches no
    // client.
    virtual uint32 initialize(IScpParameterCallback* callback);
    virtual uint32 getIndexFromAddress(unsigned int& index, const UnicodeString& address) const;
    virtual uint32 getAddress(UnicodeString& address, unsigned int index) const;
    // Both getAddress() forms share one name, so a derived class that overrides just one hides the
    // other for calls made through the derived type, unless it adds a using declaration.
    virtual uint32 getAddress(UnicodeString& address, unsigned int index, unsigned int x, unsigned int y,
                              const ScpSessionParam& param) const;
    virtual uint32 getAddressNum() const;
    virtual uint32 setAddressNum(int num);
    virtual uint32 setValue(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                            const HVariant& value);
    virtual uint32 setRatio(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                            unsigned int ratio, unsigned int resolution);
    virtual uint32 incDec(unsigned char session, unsigned int index, unsigned int x, unsigned int y, int step,
                          unsigned int, unsigned int);
    virtual uint32 setText(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                           const UnicodeString& text);
    virtual uint32 setClientValue(bool, unsigned char session, unsigned int index, unsigned int x,
                                  unsigned int y, const HVariant& value);
    virtual uint32 setClientRatio(bool, unsigned char session, unsigned int index, unsigned int x,
                                  unsigned int y, unsigned int ratio, unsigned int resolution);
    virtual uint32 setClientText(bool, unsigned char session, unsigned int index, unsigned int x,
                                 unsigned int y, const UnicodeString& text);
    virtual bool isSetByScpNotify(unsigned char session, unsigned int index, unsigned int x, unsigned int y) const;
    virtual uint32 setAttrib(ScpAddressAttrib& attrib, unsigned int index);
    virtual uint32 getValue(HVariant& value, unsigned char session, unsigned int index, unsigned int x,
                            unsigned int y) const;
    virtual uint32 getRatio(unsigned int& ratio, unsigned int resolution, unsigned char session,
                            unsigned int index, unsigned int x, unsigned int y) const;
    virtual uint32 getText(UnicodeString& text, unsigned char session, unsigned int index, unsigned int x,
                           unsigned int y) const;
    // The server asks for this when a session works with normalized values. A failure, or a type
    // other than TYPE_INTEGER and TYPE_FREQ, makes it send the plain value notification instead,
    // so an override decides here which of the two forms clients see.
    virtual uint32 getAttrib(ScpAddressAttrib& attrib, unsigned int index) const;
    virtual uint32 checkDirty(unsigned int& index);
    virtual uint32 getSnapshotNum(const UnicodeString& category) const;
    virtual uint32 setSnapshotNum(const UnicodeString& category, unsigned int num);
    virtual uint32 getSnapshotAttrib(ScpSnapshotAttrib& attrib, const UnicodeString& category,
                                     unsigned int index) const;
    virtual uint32 setSnapshotAttrib(ScpSnapshotAttrib& attrib, const UnicodeString& category, unsigned int index);
    virtual uint32 getCurrentSnapshot(unsigned int& index, bool& modified, const UnicodeString& category) const;
    // index is a non-const reference, unlike in recallSnapshot(), so an override can hand back a
    // number that differs from the one requested.
    virtual uint32 setCurrentSnapshot(unsigned int& index, bool, unsigned char session,
                                      const UnicodeString& category);
    virtual uint32 recallSnapshot(unsigned char session, const UnicodeString& category, unsigned int index);
    virtual uint32 updateSnapshot(unsigned char session, const UnicodeString& category, unsigned int index);

    IScpParameterCallback* getCallback() const { return m_pCallback; }

protected:
    // This is a borrowed pointer: the destructor does not delete it, so the object behind it must
    // outlive every use made through this class.
    IScpParameterCallback* m_pCallback;
};

}  // namespace SCP

#endif  // SCP_SCPPARAMETER_H
