"""The small, fixed data set tests run against (documented in the README of this folder)."""
from .state import ALL_PERMISSIONS, State

PNG_BYTES = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000d4944415478da63f8cfc0f01f0005000201a0e0c5b80000000049454e44ae426082")


def _agent(state, id_, login, password, name, permissions, second_step="none", **extra):
    agent = {"id": id_, "login": login, "password": password, "name": name,
             "email": login + "@example.test", "display_name": name.split()[0],
             "permissions": dict(permissions), "second_step": second_step,
             "totp_code": None, "backup_codes": [], "totp_allowed": True,
             "approve_after": None}
    agent.update(extra)
    state.agents[id_] = agent
    state.presence[id_] = "online"
    return agent


def _session(state, id_, status, customer, agent=None, department_id=1, customer_id=None):
    s = {"id": id_, "customer_id": customer_id, "customer_name": customer,
         "customer_email": customer.lower().replace(" ", ".") + "@kunde.test",
         "customer_phone": None,
         "customer_info": {"name": customer, "email": None, "phone": None},
         "status": status,
         "assigned_agent_id": agent["id"] if agent else None,
         "assigned_agent_name": agent["name"] if agent else None,
         "department_id": department_id, "last_message": None, "last_message_at": None,
         "unread_count": 0, "created_at": "2026-12-01T09:00:00+01:00"}
    state.sessions[id_] = s
    state.messages[id_] = []
    return s


def build_test_state():
    st = State()
    anna = _agent(st, 1, "anna", "passwort1", "Anna Alt", ALL_PERMISSIONS)
    bernd = _agent(st, 2, "bernd", "passwort2", "Bernd Berg",
                   {"chat": True, "assign": False, "manage_chat": False, "kb_view": True,
                    "kb_edit": False, "kb_manage": False},
                   second_step="totp", totp_code="123456",
                   backup_codes=["11112222", "33334444"])
    _agent(st, 3, "clara", "passwort3", "Clara Christ", ALL_PERMISSIONS,
           second_step="approval", totp_allowed=False, backup_codes=["55556666"])
    _agent(st, 4, "dieter", "passwort4", "Dieter Dorn", ALL_PERMISSIONS,
           second_step="setup_incomplete")
    _agent(st, 5, "erika", "passwort5", "Erika Eck", ALL_PERMISSIONS,
           second_step="setup_required")
    _agent(st, 6, "frank", "passwort6", "Frank Fink", ALL_PERMISSIONS,
           second_step="approval", totp_code="654321")

    st.departments = {
        1: {"id": 1, "name": "Support", "description": "Allgemeine Anfragen", "is_active": True,
            "sort_order": 1, "auto_assign": False},
        2: {"id": 2, "name": "Vertrieb", "description": None, "is_active": True,
            "sort_order": 2, "auto_assign": True},
    }
    st.department_members = {1: [1, 2], 2: [1]}

    s101 = _session(st, 101, "bot", "Lena Licht", customer_id=501)
    s102 = _session(st, 102, "queue", "Max Mohn", customer_id=502)
    s103 = _session(st, 103, "queue", "Olga Ost", department_id=2, customer_id=503)
    s104 = _session(st, 104, "active", "Paul Pohl", anna, customer_id=504)
    s105 = _session(st, 105, "active", "Rita Rose", bernd, customer_id=505)
    s106 = _session(st, 106, "closed", "Paul Pohl", anna, customer_id=504)
    st.add_message(101, "customer", "Hallo, ist jemand da?")
    st.add_message(101, "bot", "Ich bin der Assistent. Wie kann ich helfen?")
    st.add_message(102, "customer", "Meine Bestellung ist nicht angekommen.")
    st.add_message(103, "customer", "Ich interessiere mich für ein Angebot.")
    st.add_message(104, "customer", "Wie setze ich mein Passwort zurück?")
    st.add_message(104, "agent", "Einen Moment bitte, ich sehe nach.", sender=anna)
    st.add_message(104, "agent", "Kunde ist Stammkunde.", message_type="note", sender=anna)
    att = st.make_attachment("screenshot.png", PNG_BYTES, "image/png")
    st.add_message(104, "customer", "screenshot.png", message_type="image", attachments=[att])
    doc = st.make_attachment("rechnung.pdf", b"%PDF-1.4\n% Testrechnung\n" + b"x" * 100,
                             "application/pdf")
    st.add_message(105, "customer", "Hier die Rechnung.", message_type="file",
                   attachments=[doc])
    st.add_message(106, "customer", "Danke, alles erledigt.")
    st.add_message(106, "system", "Sitzung geschlossen", message_type="system")
    for s in (s101, s102, s103, s104, s105, s106):
        s["unread_count"] = 0
    s102["unread_count"] = 1

    st.categories = [
        {"id": 1, "name": "Konto", "parent_id": None, "children": [
            {"id": 3, "name": "Passwort", "parent_id": 1, "children": None}]},
        {"id": 2, "name": "Bestellungen", "parent_id": None, "children": []},
    ]
    st.articles = {
        11: {"id": 11, "title": "Passwort zurücksetzen",
             "content": "<p>Klicke auf <b>Passwort vergessen</b>.</p>",
             "tags": ["passwort", "konto"], "category_id": 3, "visibility": "public",
             "views_count": 10, "helpful_yes": 3, "helpful_no": 1, "status": "published"},
        12: {"id": 12, "title": "Lieferzeiten", "content": "<p>In der Regel 2–3 Werktage.</p>",
             "tags": ["bestellung", "lieferung"], "category_id": 2, "visibility": "public",
             "views_count": 4, "helpful_yes": 0, "helpful_no": 0, "status": "published"},
        13: {"id": 13, "title": "Interne Eskalation", "content": "<p>Nur für Agenten.</p>",
             "tags": ["intern"], "category_id": 1, "visibility": "agent_only",
             "views_count": 0, "helpful_yes": 0, "helpful_no": 0, "status": "published"},
        14: {"id": 14, "title": "Entwurf Rückgabe", "content": "<p>Entwurf</p>",
             "tags": [], "category_id": 2, "visibility": "internal",
             "views_count": 0, "helpful_yes": 0, "helpful_no": 0, "status": "draft"},
    }
    st.canned = {
        21: {"id": 21, "shortcut": "/hallo", "title": "Begrüßung",
             "body": "Hallo! Wie kann ich helfen?", "category": "Allgemein"},
        22: {"id": 22, "shortcut": "/danke", "title": "Dank", "body": "Vielen Dank!",
             "category": None},
    }
    st.theme = {"theme_name": "varnel", "theme_mode": "auto",
                "brand": {"name": "Varnel Test", "subtitle": "Kundendienst"},
                "colors": {"light": {"primary": "#1E6FD9", "primary-dark": "#1550A0",
                                     "accent": "#F5A623"},
                           "dark": {"primary": "#5B9BF0", "primary-dark": "#3D7CD0",
                                    "accent": "#F5B942"}}}
    return st
