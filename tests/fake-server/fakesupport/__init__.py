"""Fake support server: an independent HTTP, WebSocket and TLS peer for tests and demos."""
