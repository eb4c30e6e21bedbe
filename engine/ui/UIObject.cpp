// nqUIObject: tree ownership, block commands, saving, finding, z-order,
// drawing of children and the message walk that survives windows being
// deleted or reordered by the callbacks it triggers. nqUIWatch links into
// the manager so that a dying object clears every watch on it.
#include "engine/ui/UIObject.h"

#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

uint32_t nqUIObject::s_treeChanges = 0;
uint32_t nqUIObject::s_routeStamp = 0;

nqUIObject::nqUIObject(nqUIMgr* mgr) : m_mgr(mgr)
{
    if (m_mgr) m_mgr->m_objectCount++;
}

nqUIObject::~nqUIObject()
{
    if (m_mgr) m_mgr->ForgetWindow(this);
    if (m_parent)
    {
        m_parent->m_children.Remove(this);
        m_parent = nullptr;
        s_treeChanges++;
    }
    // Children leave this list themselves as they die: take the last one
    // out before deleting it so that the walk never sees a dead pointer.
    while (m_children.Num() > 0)
    {
        nqUIObject* child = m_children[m_children.Num() - 1];
        m_children.RemoveAt(m_children.Num() - 1);
        child->m_parent = nullptr;
        delete child;
    }
    m_children.Free();
    s_treeChanges++;
    if (m_mgr) m_mgr->m_objectCount--;
}

char* nqUIObject::NextCommand(nqReader& reader)
{
    for (;;)
    {
        char* word = reader.NextCommand();
        if (!word) return nullptr;
        if (m_mgr && m_mgr->ReadObjectCommand(word, reader, this, false))
        {
            nqUIScript::CheckError(reader);
            continue;
        }
        return word;
    }
}

void nqUIObject::CopyChildren(nqUIObject* source)
{
    while (m_children.Num() > 0)
        delete m_children[m_children.Num() - 1];
    if (!source || source == this) return;
    // Clones are made first: a source that is our own descendant must not
    // see its copies appear under it while it is being walked.
    int n = source->m_children.Num();
    for (int i = 0; i < n && i < source->m_children.Num(); i++)
        AddChild(source->m_children[i]->Clone());
}

void nqUIObject::CopyChildrenKeeping(nqUIObject* source, nqUIObject* const* own, nqUIObject* const* sourceParts,
                                     int parts)
{
    for (int k = 0; k < parts; k++)
    {
        int at = own[k] ? m_children.Find(own[k]) : -1;
        if (at < 0) continue;
        m_children.RemoveAt(at);
        s_treeChanges++;
    }
    while (m_children.Num() > 0)
        delete m_children[m_children.Num() - 1];
    if (source && source != this)
    {
        nq::List<nqUIObject*> clones;
        for (int i = 0; i < source->m_children.Num(); i++)
        {
            nqUIObject* child = source->m_children[i];
            bool part = false;
            for (int k = 0; k < parts && !part; k++)
                part = child == sourceParts[k];
            if (!part) clones.Add(child->Clone());
        }
        for (int i = 0; i < clones.Num(); i++)
            AddChild(clones[i]);
    }
    for (int k = 0; k < parts; k++)
        if (own[k]) AddChild(own[k]);
}

void nqUIObject::AddChild(nqUIObject* object)
{
    if (!object || object == this) return;
    if (object->m_parent) object->m_parent->m_children.Remove(object);
    object->m_parent = this;
    m_children.Add(object);
    s_treeChanges++;
    Refresh();
}

void nqUIObject::AddChildUnique(nqUIObject* object)
{
    if (!object || object == this) return;
    if (object->m_parent && object->m_parent != this) object->m_parent->m_children.Remove(object);
    object->m_parent = this;
    if (m_children.Find(object) < 0)
    {
        m_children.Add(object);
        s_treeChanges++;
    }
    Refresh();
}

void nqUIObject::Save(FILE* file)
{
    if (!file) return;
    fprintf(file, "Object %s\r\n{\r\n", GetTypeName());
    SaveProperties(file);
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->Save(file);
    fprintf(file, "}\r\n");
}

void nqUIObject::Draw()
{
    m_onDraw.Invoke(this);
    for (int i = 0; i < m_children.Num(); i++)
    {
        nqUIObject* child = m_children[i];
        if (!child->IsVisible()) continue;
        if (g_device)
        {
            NQUIRECT clip = child->GetParentClip();
            if (m_mgr) m_mgr->SetClip(clip);
            else g_device->SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
        }
        child->Draw();
    }
}

nqUIObject* nqUIObject::Find(const char* name)
{
    if (!name) return nullptr;
    if (m_name.m_text && strcasecmp(m_name.m_text, name) == 0) return this;
    for (int i = 0; i < m_children.Num(); i++)
        if (nqUIObject* found = m_children[i]->Find(name)) return found;
    return nullptr;
}

void nqUIObject::BringToFront()
{
    if (m_parent) m_parent->MoveChildToEnd(this);
}

void nqUIObject::MoveChildToEnd(nqUIObject* child)
{
    int i = m_children.Find(child);
    if (i < 0) return;
    m_children.RemoveAt(i);
    m_children.Add(child);
    s_treeChanges++;
}

void nqUIObject::ForgetReferences(nqUIObject* gone)
{
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ForgetReferences(gone);
}

bool nqUIObject::RouteToChildren(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (m_children.Num() == 0) return true;
    nqUIWatch self(this);
    if (++s_routeStamp == 0) s_routeStamp = 1;
    const uint32_t stamp = s_routeStamp;
    int i = 0;
    while (i < m_children.Num())
    {
        nqUIObject* child = m_children[i];
        if (child->m_routeStamp == stamp)
        {
            i++;
            continue;
        }
        child->m_routeStamp = stamp;
        const uint32_t changes = s_treeChanges;
        child->OnMessage(hwnd, message, wParam, lParam);
        if (!self.Alive()) return false;
        // A child list changed somewhere: rescan from the start; the stamp
        // keeps every child to one delivery.
        i = (changes == s_treeChanges) ? i + 1 : 0;
    }
    return true;
}

// ---- nqUIWatch ---------------------------------------------------------------

nqUIWatch::nqUIWatch(nqUIObject* object) : m_object(object), m_mgr(object ? object->m_mgr : nullptr)
{
    if (!m_mgr) return;
    m_next = m_mgr->m_watches;
    m_mgr->m_watches = this;
}

nqUIWatch::~nqUIWatch()
{
    if (!m_mgr) return;
    // Watches are stack objects: normally we are the head.
    nqUIWatch** link = &m_mgr->m_watches;
    while (*link && *link != this)
        link = &(*link)->m_next;
    if (*link) *link = m_next;
}
