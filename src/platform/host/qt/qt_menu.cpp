// The popup menu: the layer's menu as a real QMenu, whose chosen item comes
// back as a posted WM_COMMAND.
#include "qt_menu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <unordered_map>

#include "../../pmmenu.h"
#include "../../pmwin.h"
#include "../driver.h"
#include "qt_client.h"
#include "qt_windows.h"

namespace {

void PostCommand(HWND hwndOwner, USHORT id)
{
    WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

// A real QMenu built from the layer's menu. A submenu with the conditional
// cascade style runs its default item when its own item is chosen (a click
// or Enter on it); its cascade, opened by hovering or the arrow key, offers
// all of its items.
class PopupMenu : public QMenu {
public:
    PopupMenu(HWND hwndMenu, HWND hwndOwner, QWidget* parent) : QMenu(parent), m_hwndOwner(hwndOwner)
    {
        HostMenuInfo info;
        if (!HostQueryMenu(hwndMenu, &info))
            return;
        for (const HostMenuItem& item : info.items) {
            if (item.afStyle & MIS_SEPARATOR) {
                addSeparator();
                continue;
            }
            QAction* action;
            if ((item.afStyle & MIS_SUBMENU) && item.hwndSubMenu != NULLHANDLE) {
                auto* sub = new PopupMenu(item.hwndSubMenu, hwndOwner, this);
                sub->setTitle(QString::fromUtf8(item.szText));
                action = addMenu(sub);
                HostMenuInfo subInfo;
                if (HostQueryMenu(item.hwndSubMenu, &subInfo) && (subInfo.flStyle & MS_CONDITIONALCASCADE) &&
                    subInfo.idDefault != MIT_NONE) {
                    m_cascadeDefaults[action] = subInfo.idDefault;
                    for (QAction* a : sub->actions())
                        if (a->data().toInt() == subInfo.idDefault)
                            sub->setDefaultAction(a);
                }
            } else {
                action = addAction(QString::fromUtf8(item.szText));
                action->setData(item.id);
                const USHORT id = item.id;
                connect(action, &QAction::triggered, [this, id] { PostCommand(m_hwndOwner, id); });
            }
            action->setEnabled(!(item.afAttribute & MIA_DISABLED));
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (RunCascadeDefault(actionAt(e->position().toPoint())))
            return;
        QMenu::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && RunCascadeDefault(activeAction()))
            return;
        QMenu::keyPressEvent(e);
    }

private:
    bool RunCascadeDefault(QAction* action)
    {
        auto it = m_cascadeDefaults.find(action);
        if (!action || !action->isEnabled() || it == m_cascadeDefaults.end())
            return false;
        PostCommand(m_hwndOwner, it->second);
        // Close the whole menu, as any chosen item does.
        QWidget* top = this;
        while (auto* parentMenu = qobject_cast<QMenu*>(top->parentWidget()))
            top = parentMenu;
        top->close();
        return true;
    }
    HWND m_hwndOwner;
    std::unordered_map<QAction*, USHORT> m_cascadeDefaults;
};

}  // namespace

void QtPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, ULONG)
{
    ClientWidget* client = FindClient(hwndParent);
    if (!client)
        return;
    auto* menu = new PopupMenu(hwndMenu, hwndOwner, nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Held on the screen by QMenu itself; no item preselected.
    menu->popup(client->mapToGlobal(client->FromLayer(x, y)).toPoint());
}
