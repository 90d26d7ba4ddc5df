"""German sample data for running the server by hand, and a customer who keeps writing."""
import asyncio
import datetime
import random
import sys

from .fixture import PNG_BYTES, _agent
from .state import ALL_PERMISSIONS, State, stamp

AGENT_PERMS = {"chat": True, "assign": False, "manage_chat": False, "kb_view": True,
               "kb_edit": False, "kb_manage": False}

CUSTOMERS = [
    "Sabine Krüger", "Thomas Becker", "Aylin Demir", "Jürgen Hoffmann", "Marie Schäfer",
    "Lukas Wagner", "Petra Neumann", "Emre Yıldız", "Katrin Vogel", "Stefan Braun",
    "Nina Hartmann", "Oliver Schulz", "Fatma Aydın", "Michael Zimmermann", "Julia Koch",
    "Andreas Richter", "Lea Wolf", "Dominik Schröder", "Claudia Lange", "Jonas Krause",
    "Svenja Meier", "Paul Lehmann", "Ines Fuchs", "Marco Scholz", "Hanna Keller",
    "Florian Frank", "Miriam Berger", "Tim Kaiser", "Anja Roth", "Benedikt Huber",
    "Greta Schuster", "Karl Lorenz", "Zeynep Arslan", "Ralf Ludwig", "Elena Winter",
    "Tobias Seidel", "Monika Peters", "Niklas Busch", "Ute Jansen", "Daniel Graf",
]

TOPICS = [
    ("Meine Bestellung ist noch nicht angekommen.",
     ["Können Sie mir die Bestellnummer nennen?", "Die Sendung ist unterwegs und kommt morgen."],
     "Lieferung"),
    ("Ich kann mich nicht mehr anmelden, das Passwort wird abgelehnt.",
     ["Ich habe Ihnen einen Link zum Zurücksetzen geschickt.",
      "Bitte prüfen Sie auch den Spam-Ordner."], "Konto"),
    ("Wie kann ich meine Rechnungsadresse ändern?",
     ["Das geht unter Konto → Adressen.", "Ich habe die Adresse für Sie geändert."], "Rechnung"),
    ("Der Artikel ist beschädigt angekommen.",
     ["Das tut mir leid! Schicken Sie uns bitte ein Foto.",
      "Wir senden Ihnen kostenlos Ersatz."], "Reklamation"),
    ("Gibt es den Artikel auch in Blau?",
     ["Ja, ab nächster Woche wieder auf Lager.", "Ich kann ihn für Sie vormerken."], "Produkt"),
    ("Ich möchte mein Abo kündigen.",
     ["Schade! Darf ich nach dem Grund fragen?", "Die Kündigung ist zum Monatsende bestätigt."],
     "Vertrag"),
    ("Die Zahlung per Lastschrift ist fehlgeschlagen.",
     ["Bitte prüfen Sie die IBAN in Ihrem Konto.", "Wir versuchen die Abbuchung erneut."],
     "Zahlung"),
    ("Kann ich die Lieferung an eine Packstation schicken lassen?",
     ["Ja, geben Sie einfach die Packstation als Lieferadresse an."], "Lieferung"),
]

NOTES = ["Kundin ist Stammkundin seit 2019.", "Rückruf am Nachmittag vereinbart.",
         "Gutschrift über 10 € freigegeben.", "Fall an die Buchhaltung weitergegeben."]

CUSTOMER_LINES = [
    "Hallo, ist noch jemand da?", "Vielen Dank für die schnelle Antwort!",
    "Ich habe noch eine Frage dazu.", "Das hat leider nicht funktioniert.",
    "Können Sie mir das per E-Mail schicken?", "Super, jetzt klappt es!",
    "Wie lange dauert das ungefähr?", "Ich warte immer noch auf eine Rückmeldung.",
    "Anbei noch ein Screenshot.", "Okay, ich probiere es gleich aus.",
]

ARTICLES = [
    ("Passwort zurücksetzen", 3, ["passwort", "anmeldung"],
     "<h2>Passwort vergessen?</h2><p>Klicken Sie auf der Anmeldeseite auf "
     "<b>Passwort vergessen</b> und folgen Sie dem Link in der E-Mail.</p>"),
    ("Zwei-Faktor-Anmeldung einrichten", 3, ["sicherheit", "anmeldung"],
     "<p>Öffnen Sie <i>Konto → Sicherheit</i> und scannen Sie den QR-Code mit Ihrer App.</p>"),
    ("E-Mail-Adresse ändern", 1, ["konto"],
     "<p>Die neue Adresse muss per Link bestätigt werden.</p>"),
    ("Konto löschen", 1, ["konto", "datenschutz"],
     "<p>Wir löschen Ihr Konto innerhalb von 30 Tagen. <a href=\"https://example.test/"
     "datenschutz\">Mehr zum Datenschutz</a></p>"),
    ("Lieferzeiten", 4, ["lieferung", "versand"],
     "<p>Innerhalb Deutschlands liefern wir in <b>2–3 Werktagen</b>.</p>"
     "<ul><li>Österreich: 3–5 Tage</li><li>Schweiz: 4–6 Tage</li></ul>"),
    ("Sendungsverfolgung", 4, ["lieferung", "sendung"],
     "<p>Die Sendungsnummer finden Sie in der Versandbestätigung.</p>"),
    ("Lieferung an eine Packstation", 4, ["lieferung", "packstation"],
     "<p>Geben Sie Postnummer und Packstation als Adresse an.</p>"),
    ("Rücksendung anmelden", 5, ["rückgabe", "retoure"],
     "<ol><li>Bestellung öffnen</li><li><b>Artikel zurücksenden</b> wählen</li>"
     "<li>Etikett drucken</li></ol>"),
    ("Erstattung nach Rückgabe", 5, ["rückgabe", "erstattung"],
     "<p>Die Erstattung erfolgt binnen 14 Tagen auf das ursprüngliche Zahlungsmittel.</p>"),
    ("Beschädigte Ware reklamieren", 5, ["reklamation"],
     "<p>Bitte senden Sie uns Fotos der Beschädigung und der Verpackung.</p>"),
    ("Zahlungsarten", 6, ["zahlung"],
     "<table><tr><th>Art</th><th>Gebühr</th></tr><tr><td>Rechnung</td><td>0 €</td></tr>"
     "<tr><td>Lastschrift</td><td>0 €</td></tr></table>"),
    ("Lastschrift fehlgeschlagen", 6, ["zahlung", "lastschrift"],
     "<p>Prüfen Sie IBAN und Kontodeckung. Wir versuchen es nach 3 Tagen erneut.</p>"),
    ("Rechnungsadresse ändern", 6, ["rechnung", "adresse"],
     "<p>Unter <i>Konto → Adressen</i> können Sie die Rechnungsadresse anpassen.</p>"),
    ("Rechnung als PDF", 6, ["rechnung"],
     "<p>Jede Rechnung steht im Kundenkonto als PDF bereit.</p>"),
    ("Abo kündigen", 7, ["vertrag", "abo"],
     "<p>Kündigungen sind jederzeit zum Monatsende möglich.</p>"),
    ("Abo pausieren", 7, ["vertrag", "abo"],
     "<p>Sie können Ihr Abo bis zu drei Monate pausieren.</p>"),
    ("Gutscheine einlösen", 2, ["gutschein"],
     "<p>Geben Sie den Code im Warenkorb ein. Gutscheine sind nicht kombinierbar.</p>"),
    ("Produktverfügbarkeit", 2, ["produkt", "lager"],
     "<p>Nicht lieferbare Artikel können Sie vormerken lassen.</p>"),
    ("Interne Eskalationsstufen", 1, ["intern", "eskalation"],
     "<p><b>Nur intern:</b> Stufe 1 Teamleitung, Stufe 2 Fachabteilung.</p>"),
    ("Entwurf: Neue Versandpartner", 4, ["versand"],
     "<p>Wird noch abgestimmt.</p>"),
]

CANNED = [
    ("/hallo", "Begrüßung", "Hallo und herzlich willkommen! Wie kann ich Ihnen helfen?",
     "Allgemein"),
    ("/moment", "Einen Moment", "Einen Moment bitte, ich sehe sofort für Sie nach.",
     "Allgemein"),
    ("/danke", "Dank", "Vielen Dank für Ihre Geduld!", "Allgemein"),
    ("/tschuess", "Verabschiedung", "Gibt es sonst noch etwas? Ansonsten einen schönen Tag!",
     "Allgemein"),
    ("/bestellnr", "Bestellnummer erfragen", "Können Sie mir bitte Ihre Bestellnummer nennen?",
     "Bestellung"),
    ("/retoure", "Rücksendung", "Die Rücksendung können Sie in Ihrem Konto anmelden.",
     "Bestellung"),
    ("/passwort", "Passwort-Link", "Ich habe Ihnen einen Link zum Zurücksetzen geschickt.",
     "Konto"),
    ("/foto", "Foto erbitten", "Könnten Sie uns bitte ein Foto des Schadens schicken?", None),
]


def _stamp(minutes_ago):
    t = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=minutes_ago)
    return stamp(t)


def build_demo_state():
    rnd = random.Random(4)
    st = State()
    demo = _agent(st, 1, "demo", "demo", "Lisa Sommer", ALL_PERMISSIONS)
    _agent(st, 2, "code", "demo", "Jan Möller", ALL_PERMISSIONS, second_step="totp",
           totp_code="123456", backup_codes=["12345678"])
    _agent(st, 3, "handy", "demo", "Selin Kaya", ALL_PERMISSIONS, second_step="approval",
           approve_after=5, totp_code="123456")
    colleagues = [_agent(st, 4, "jana", "demo", "Jana Kraus", AGENT_PERMS),
                  _agent(st, 5, "tobias", "demo", "Tobias Weber", AGENT_PERMS)]
    agents = [demo, st.agents[2], st.agents[3]] + colleagues
    st.presence.update({2: "away", 5: "offline"})

    st.departments = {
        1: {"id": 1, "name": "Kundenservice", "description": "Fragen zu Bestellung und Konto",
            "is_active": True, "sort_order": 1, "auto_assign": True},
        2: {"id": 2, "name": "Technik", "description": "Anmeldung und technische Probleme",
            "is_active": True, "sort_order": 2, "auto_assign": False},
    }
    st.department_members = {1: [1, 2, 4], 2: [1, 3, 5]}

    statuses = ["bot"] * 5 + ["queue"] * 9 + ["active"] * 14 + ["closed"] * 12
    for i, status in enumerate(statuses):
        sid = 2001 + i
        name = CUSTOMERS[i % len(CUSTOMERS)]
        question, answers, _ = TOPICS[i % len(TOPICS)]
        agent = None
        if status in ("active", "closed"):
            agent = agents[i % 3] if i % 4 else colleagues[i % 2]
        cid = 9000 + (i % 33)
        minutes = rnd.randint(2, 60 * 24 * (6 if status == "closed" else 1))
        st.sessions[sid] = {
            "id": sid, "customer_id": cid, "customer_name": name,
            "customer_email": name.lower().replace(" ", ".").replace("ü", "ue")
            .replace("ä", "ae").replace("ö", "oe").replace("ı", "i") + "@beispiel.de",
            "customer_phone": "+49 30 %07d" % rnd.randint(0, 9999999) if i % 3 == 0 else None,
            "customer_info": {"name": name, "email": None, "phone": None},
            "status": status, "assigned_agent_id": agent["id"] if agent else None,
            "assigned_agent_name": agent["name"] if agent else None,
            "department_id": 1 if i % 5 else 2, "last_message": None, "last_message_at": None,
            "unread_count": 0, "created_at": _stamp(minutes + 30)}
        st.messages[sid] = []
        st.add_message(sid, "customer", question)
        if status == "bot":
            st.add_message(sid, "bot", "Ich bin der digitale Assistent. Worum geht es genau?")
        if agent:
            for j, answer in enumerate(answers):
                st.add_message(sid, "agent", answer, sender=agent)
                if j == 0 and i % 3 == 0:
                    st.add_message(sid, "customer", rnd.choice(CUSTOMER_LINES))
            if i % 4 == 1:
                st.add_message(sid, "agent", rnd.choice(NOTES), "note", agent)
            if i % 5 == 2:
                att = st.make_attachment("foto_%d.png" % sid, PNG_BYTES, "image/png")
                st.add_message(sid, "customer", "foto_%d.png" % sid, "image", attachments=[att])
            if i % 7 == 3:
                pdf = b"%PDF-1.4\n% Rechnung " + str(sid).encode() + b"\n" + b"0" * 400
                att = st.make_attachment("rechnung_%d.pdf" % sid, pdf, "application/pdf")
                st.add_message(sid, "customer", "Hier die Rechnung.", "file",
                               attachments=[att])
        if status == "closed":
            st.add_message(sid, "system", "Die Sitzung wurde beendet.", "system")
        for m in st.messages[sid]:
            m["created_at"] = _stamp(minutes)
            minutes = max(0, minutes - rnd.randint(1, 4))
        st.sessions[sid]["last_message_at"] = st.messages[sid][-1]["created_at"]
        st.sessions[sid]["unread_count"] = rnd.randint(1, 3) if status in ("queue", "bot") else 0

    st.categories = [
        {"id": 1, "name": "Konto", "parent_id": None, "children": [
            {"id": 3, "name": "Anmeldung und Sicherheit", "parent_id": 1, "children": []}]},
        {"id": 2, "name": "Produkte", "parent_id": None, "children": []},
        {"id": 8, "name": "Bestellung", "parent_id": None, "children": [
            {"id": 4, "name": "Lieferung", "parent_id": 8, "children": []},
            {"id": 5, "name": "Rückgabe", "parent_id": 8, "children": []},
            {"id": 6, "name": "Zahlung und Rechnung", "parent_id": 8, "children": []}]},
        {"id": 7, "name": "Verträge", "parent_id": None, "children": None},
    ]
    for i, (title, cat, tags, html) in enumerate(ARTICLES):
        aid = 301 + i
        st.articles[aid] = {
            "id": aid, "title": title, "content": html, "tags": tags, "category_id": cat,
            "visibility": "agent_only" if "intern" in tags else
            ("internal" if title.startswith("Entwurf") else "public"),
            "views_count": rnd.randint(0, 500), "helpful_yes": rnd.randint(0, 40),
            "helpful_no": rnd.randint(0, 8),
            "status": "draft" if title.startswith("Entwurf") else "published"}
    for i, (shortcut, title, body, category) in enumerate(CANNED):
        st.canned[401 + i] = {"id": 401 + i, "shortcut": shortcut, "title": title, "body": body,
                              "category": category}
    st.theme = {"theme_name": "sommer", "theme_mode": "auto",
                "brand": {"name": "Beispiel GmbH", "subtitle": "Kundenservice"},
                "colors": {"light": {"primary": "#0A7E6E", "primary-dark": "#075E52",
                                     "accent": "#F2994A"},
                           "dark": {"primary": "#35B3A0", "primary-dark": "#2A8F80",
                                    "accent": "#F2B27A"}}}
    st.next_id = 5000
    return st


def print_banner(server, info):
    lines = [
        "",
        "Fake support server (demo) at %s" % info["base_url"],
        "  live relay:  %s" % info["relay_url"],
        "  control:     %s" % info["control_url"],
    ]
    if info["ca_pem"]:
        lines.append("  test CA:     %s" % info["ca_pem"])
    lines += [
        "Demo sign-ins (password for all: demo):",
        "  demo   - no second step",
        "  code   - one-time code 123456 (backup code 12345678)",
        "  handy  - phone approval; approves itself after 5 seconds",
        "A customer writes into a random open session every 20 to 40 seconds.",
        "",
    ]
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stdout.flush()


async def simulated_customer(server, rnd=None, low=20, high=40):
    rnd = rnd or random.Random()
    while True:
        await asyncio.sleep(rnd.uniform(low, high))
        st = server.state
        open_ids = [s["id"] for s in st.sessions.values() if s["status"] != "closed"]
        if not open_ids:
            continue
        sid = rnd.choice(open_ids)
        msg = st.add_message(sid, "customer", rnd.choice(CUSTOMER_LINES))
        await server.relay.publish("support:message", {"session_id": sid, "message": msg})
